#pragma once
// The spreadsheet export part of bench_bulk.

#include <QString>

#include <functional>

#include "framework/engine/harness.h"

namespace vexlo::bench {

struct ExportFigure {
    bool ran = false;
    double ms = 0;
    QString why;  // why it did not run
};

// `onThread` runs its work on a logical thread and gives the milliseconds it took.
ExportFigure exportRows(vx::eng::test::Harness& h, const std::function<double(std::function<void()>)>& onThread);

}  // namespace vexlo::bench
