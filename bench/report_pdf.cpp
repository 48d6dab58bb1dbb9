// The student report PDF of a group with photos: the whole document for 10, 30 and 90 students
// (goal: 30 students under 1 s; the cost grows with the pages), against the floor of the bare
// PDF writer putting the same number of pages of text and photos.
#include "formats/pdf/pdf_canvas.h"
#include "formats/pdf/report_fixture.h"
#include "formats/pdf/student_report_pdf.h"
#include "l10n/app_localizations.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace brevalo;

namespace {

void BM_ReportsPdf(benchmark::State& state) {
    const QList<StudentReportData> reports = test::groupReports(int(state.range(0)));
    const AppLocalizations& l10n = AppLocalizations::of();
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = writeReportsPdf(reports, l10n).size();
    state.counters["students"] = double(reports.size());
    state.counters["KiB"] = double(bytes) / 1024;
}
BENCHMARK(BM_ReportsPdf)->Arg(10)->Arg(30)->Arg(90)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor: the writer alone, two pages a student (the fixture's length), 60 lines of text a
// page and one photo a student, with no layout.
void BM_ReportsPdf_Floor(benchmark::State& state) {
    const int students = int(state.range(0));
    const QByteArray jpeg = test::jpegPhoto(Qt::darkCyan);
    QImage photo;
    photo.loadFromData(jpeg);
    const PdfTextStyle style{9, false, false, Qt::black};
    for (auto _ : state) {
        PdfCanvas canvas(PdfFonts::builtIn().theme);
        for (int s = 0; s < students; ++s) {
            for (int page = 0; page < 2; ++page) {
                canvas.beginPage(595.28, 841.89);
                if (page == 0)
                    canvas.drawImage(photo, 40, 80, 62, 62, true);
                for (int line = 0; line < 60; ++line)
                    canvas.drawText(40, 160 + line * 10.8,
                                    QStringLiteral("Activitat %1: problemes de fraccions  7,5").arg(line),
                                    style);
            }
        }
        benchmark::DoNotOptimize(canvas.save());
    }
}
BENCHMARK(BM_ReportsPdf_Floor)->Arg(10)->Arg(30)->Arg(90)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
