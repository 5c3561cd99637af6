// The program's file version: read from a program file's package metadata note.

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "packagenote.h"

namespace {

// The program file and the version it should carry both come from the build as compile
// definitions, so the expected version always matches the file it is read from.
const QString kProgram = QStringLiteral(ORVINTO_PROGRAM);
const QString kFileVersion = QStringLiteral(ORVINTO_FILE_VERSION);

// An unopenable file reads as empty, so every row cut from it below would also be empty.
QByteArray Contents(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestPackageNote : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;

    // A file in the temporary directory with the given contents.
    QString Write(const QString& name, const QByteArray& contents) {
        QFile file(Dir.filePath(name));
        // A short or failed write stops the whole run, because a row would otherwise test a file
        // other than the one it names.
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return file.fileName();
    }

    // This test program is linked without the note.
    static QString ProgramWithoutNote() { return QCoreApplication::applicationFilePath(); }

private slots:
    void initTestCase() {
        QVERIFY(Dir.isValid());
        // Checked once here, so a missing build fails at the start instead of as every row's
        // mismatch.
        QVERIFY2(QFile::exists(kProgram), qPrintable(kProgram));
    }

    void readsVersion_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("version");
        const QByteArray program = Contents(kProgram);

        QTest::newRow("program") << kProgram << kFileVersion;
        QTest::newRow("program as 32-bit ELF")
            << QStringLiteral(ORVINTO_PROGRAM_ELF32) << kFileVersion;
        QTest::newRow("build without the note") << ProgramWithoutNote() << QString();
        // Cut just before the note's "version" key: the note begins but never reaches its version.
        QTest::newRow("cut inside the note")
            << Write("cut", program.left(program.indexOf("\"version\""))) << QString();
        // 64 bytes is a whole 64-bit ELF header, with nothing after it where a note could be.
        QTest::newRow("ELF header only") << Write("header", program.left(64)) << QString();
        // A version in JSON, but outside any ELF file, must not be found.
        QTest::newRow("not ELF") << Write("json", R"({"version":"1.0.0.5"})") << QString();
        QTest::newRow("empty file") << Write("empty", {}) << QString();
        QTest::newRow("missing file") << Dir.filePath("missing") << QString();
    }

    void readsVersion() {
        QFETCH(QString, fileName);
        QFETCH(QString, version);
        // An empty QString is the expected answer whenever no version can be read.
        QCOMPARE(PackageNoteVersion(fileName), version);
    }
};

QTEST_GUILESS_MAIN(TestPackageNote)
#include "test_packagenote.moc"
