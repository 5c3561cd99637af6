// The program's rooms as the architecture has them: app/, ports/ and seams/ include nothing but
// the standard library and the headers of the rooms they stand on, so that they build for any
// platform; and within every room, no two files include each other in a circle.

#include <QtTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The C++20 standard library's headers, the C ones included, as <name>.
const std::set<std::string> kStandard{
    "algorithm", "any", "array", "atomic", "bit", "bitset", "cassert", "cctype", "cerrno",
    "cfloat", "charconv", "chrono", "cinttypes", "climits", "clocale", "cmath", "compare",
    "concepts", "condition_variable", "coroutine", "csignal", "cstddef", "cstdint", "cstdio",
    "cstdlib", "cstring", "ctime", "cwchar", "deque", "exception", "filesystem", "format",
    "forward_list", "fstream", "functional", "future", "initializer_list", "iomanip", "ios",
    "iosfwd", "iostream", "istream", "iterator", "limits", "list", "locale", "map", "memory",
    "mutex", "new", "numbers", "numeric", "optional", "ostream", "queue", "random", "ranges",
    "ratio", "regex", "set", "shared_mutex", "source_location", "span", "sstream", "stack",
    "stdexcept", "stop_token", "streambuf", "string", "string_view", "system_error", "thread",
    "tuple", "type_traits", "typeindex", "typeinfo", "unordered_map", "unordered_set",
    "utility", "variant", "vector", "version"};

struct TInclude {
    std::string Name;
    bool Angled;
};

// The include named on `line`, if it is one. Parsed by hand: <regex> draws a false
// maybe-uninitialized warning from GCC 12 under the sanitizers.
std::optional<TInclude> IncludeOn(std::string_view line) {
    const auto skipBlanks = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skipBlanks();
    if (!line.starts_with('#')) return std::nullopt;
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with("include")) return std::nullopt;
    line.remove_prefix(7);
    skipBlanks();
    if (line.empty() || (line.front() != '<' && line.front() != '"')) return std::nullopt;
    const bool angled = line.front() == '<';
    line.remove_prefix(1);
    const std::size_t end = line.find(angled ? '>' : '"');
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    return TInclude{std::string(line.substr(0, end)), angled};
}

std::vector<TInclude> IncludesOf(const fs::path& file) {
    std::vector<TInclude> includes;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (auto include = IncludeOn(line)) includes.push_back(*include);
    return includes;
}

std::vector<fs::path> SourcesOf(const fs::path& room) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(room))
        if (entry.path().extension() == ".h" || entry.path().extension() == ".cpp")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The room whose folder holds the header `name`, or empty.
std::string RoomOf(const std::string& name, const std::vector<std::string>& rooms) {
    for (const std::string& room : rooms)
        if (fs::exists(fs::path(ORVINTO_SOURCE_DIR) / room / name)) return room;
    return {};
}

// A circle of includes among the files of `room`, as "a.h -> b.h -> a.h", or empty.
std::string CircleIn(const fs::path& room) {
    std::map<std::string, std::vector<std::string>> edges;
    for (const fs::path& file : SourcesOf(room))
        for (const TInclude& include : IncludesOf(file))
            if (!include.Angled && fs::exists(room / include.Name))
                edges[file.filename().string()].push_back(include.Name);
    // A header and its source are one file of the room: a.cpp including a.h is no circle.
    const auto unit = [](const std::string& name) { return fs::path(name).stem().string(); };
    std::map<std::string, std::set<std::string>> units;
    for (const auto& [from, tos] : edges)
        for (const std::string& to : tos)
            if (unit(from) != unit(to)) units[unit(from)].insert(unit(to));
    std::map<std::string, int> state;  // 1: being visited, 2: done
    std::vector<std::string> path;
    std::string circle;
    std::function<bool(const std::string&)> visit = [&](const std::string& node) {
        state[node] = 1;
        path.push_back(node);
        for (const std::string& next : units[node]) {
            if (state[next] == 1) {
                for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
                    circle += *it + " -> ";
                circle += next;
                return true;
            }
            if (state[next] == 0 && visit(next)) return true;
        }
        path.pop_back();
        state[node] = 2;
        return false;
    };
    for (const auto& [node, _] : units)
        if (state[node] == 0 && visit(node)) break;
    return circle;
}

}  // namespace

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void theProgramIncludesNoPlatform_data();
    void theProgramIncludesNoPlatform();
    void noCircleWithinARoom_data();
    void noCircleWithinARoom();
};

void TestLayout::theProgramIncludesNoPlatform_data() {
    QTest::addColumn<QString>("room");
    QTest::addColumn<QStringList>("mayUse");  // besides itself
    QTest::newRow("seams") << "seams" << QStringList{};
    QTest::newRow("ports") << "ports" << QStringList{"seams"};
    QTest::newRow("app") << "app" << QStringList{"ports", "seams"};
}

void TestLayout::theProgramIncludesNoPlatform() {
    QFETCH(QString, room);
    QFETCH(QStringList, mayUse);
    std::vector<std::string> rooms{room.toStdString()};
    for (const QString& other : mayUse) rooms.push_back(other.toStdString());
    const fs::path folder = fs::path(ORVINTO_SOURCE_DIR) / room.toStdString();
    for (const fs::path& file : SourcesOf(folder))
        for (const TInclude& include : IncludesOf(file)) {
            const bool allowed = include.Angled ? kStandard.contains(include.Name)
                                                : !RoomOf(include.Name, rooms).empty();
            QVERIFY2(allowed, qPrintable(QString::fromStdString(file.filename().string() +
                                                                " includes " + include.Name)));
        }
}

void TestLayout::noCircleWithinARoom_data() {
    QTest::addColumn<QString>("room");
    for (const char* room : {"seams", "ports", "app", "linux", "terminal", "qt"})
        QTest::newRow(room) << room;
}

void TestLayout::noCircleWithinARoom() {
    QFETCH(QString, room);
    const fs::path folder = fs::path(ORVINTO_SOURCE_DIR) / room.toStdString();
    if (!fs::exists(folder)) QSKIP("no such room here");
    const std::string circle = CircleIn(folder);
    QVERIFY2(circle.empty(), circle.c_str());
}

QTEST_GUILESS_MAIN(TestLayout)
#include "test_layout.moc"
