// Release notes to plain text, on the main thread, for inputs a feed of 2 MiB (its size limit)
// may hold: unclosed script and style tags (which a naive pass over them makes quadratic),
// half-open tags, numeric references, and ordinary HTML for comparison.

#include <benchmark/benchmark.h>

#include <QString>

#include "update_banner/UpdateBannerLogic.h"

namespace {

constexpr qsizetype feedLimit = 2 << 20;

QString repeated(const QString& piece) {
    QString out;
    out.reserve(feedLimit + piece.size());
    while (out.size() < feedLimit) out += piece;
    return out;
}

void notes(benchmark::State& state, const QString& input) {
    for (auto _ : state)
        benchmark::DoNotOptimize(quill::UpdateBannerLogic::notesText(input, std::nullopt));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * input.size() * 2);
}

void BM_UnclosedScripts(benchmark::State& state) {
    notes(state, repeated(QStringLiteral("<script>")));
}
BENCHMARK(BM_UnclosedScripts)->Unit(benchmark::kMillisecond);

void BM_UnclosedStylesAndScripts(benchmark::State& state) {
    notes(state, repeated(QStringLiteral("<style x='<script'>")));
}
BENCHMARK(BM_UnclosedStylesAndScripts)->Unit(benchmark::kMillisecond);

void BM_HalfOpenTags(benchmark::State& state) {
    notes(state, QStringLiteral("<li") + repeated(QStringLiteral("<br <p <div ")) + ">");
}
BENCHMARK(BM_HalfOpenTags)->Unit(benchmark::kMillisecond);

void BM_NumericReferences(benchmark::State& state) {
    notes(state, repeated(QStringLiteral("&#x1F600;&#0;&#99999999999")));
}
BENCHMARK(BM_NumericReferences)->Unit(benchmark::kMillisecond);

void BM_OrdinaryNotes(benchmark::State& state) {
    notes(state,
          QStringLiteral("<h2>2.2</h2><ul>") +
              QStringLiteral("<li>Faster start &amp; smaller downloads&nbsp;&ndash; fixed</li>\n")
                  .repeated(40) +
              QStringLiteral("</ul>"));
}
BENCHMARK(BM_OrdinaryNotes)->Unit(benchmark::kMicrosecond);

}  // namespace
