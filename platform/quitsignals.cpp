/*
 * Builds a QObject that keeps a reference to the application.
 */
#include "quitsignals.h"

#include "application.h"

TQuitSignals::TQuitSignals(TApplication& application, QObject* parent)
    : QObject(parent), FApplication(application) {}

TQuitSignals::~TQuitSignals() = default;
