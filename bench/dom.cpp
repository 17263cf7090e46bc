// Message bodies: parsing, writing back, and inserting a batch of nodes at
// the cursor as attaching does.
#include <benchmark/benchmark.h>

#include <string>

#include "platform.h"
#include "webkit/dom_document.h"
#include "webkit/dom_element.h"
#include "webkit/dom_range.h"
#include "webkit/dom_text.h"

namespace {

// A mail body of about `paragraphs` paragraphs with links and formatting.
std::string body(int paragraphs) {
    std::string html;
    for (int i = 0; i < paragraphs; ++i)
        html += "<p class=\"m\">Paragraph " + std::to_string(i) +
                " with <b>bold</b> &amp; <a href=\"https://example.invalid/?a=1&amp;b=2\">a link</a> "
                "and caf\xC3\xA9 text.</p>\n";
    return html;
}

void ParseFragment(benchmark::State& state) {
    platform::initialize();
    const std::string html = body(static_cast<int>(state.range(0)));
    auto doc = webkit::DOMDocument::parseHTML("");
    auto div = doc->createElement("div");
    for (auto _ : state) {
        div->setInnerHTML(html);
        benchmark::DoNotOptimize(div->firstChild());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
}
BENCHMARK(ParseFragment)->Arg(100)->Arg(10000);

void Serialise(benchmark::State& state) {
    platform::initialize();
    auto doc = webkit::DOMDocument::parseHTML("");
    auto div = doc->createElement("div");
    div->setInnerHTML(body(static_cast<int>(state.range(0))));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = div->innerHTML();
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(Serialise)->Arg(100)->Arg(10000);

// Inserting n nodes one after another at a cursor in the middle of a body.
void InsertBatchAtCursor(benchmark::State& state) {
    platform::initialize();
    const auto n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = webkit::DOMDocument::parseHTML("<body>" + body(200) + "</body>");
        auto range = doc->createRange();
        auto* middle = doc->body()->children()[200].get();
        range->setStartOffset(middle->firstChild(), 5);
        range->collapse(true);
        state.ResumeTiming();
        range->deleteContents();
        for (int64_t i = 0; i < n; ++i) {
            auto img = doc->createElement("img");
            img->setAttributeValue("width", "120px");
            range->insertNode(img.get());
            range->collapse(false);
        }
    }
}
BENCHMARK(InsertBatchAtCursor)->Arg(10)->Arg(1000);

// Deeply nested markup: the parser's time grows with the square of the depth.
void ParseNested(benchmark::State& state) {
    platform::initialize();
    std::string html;
    for (int64_t i = 0; i < state.range(0); ++i) html += "<div>";
    auto doc = webkit::DOMDocument::parseHTML("");
    auto div = doc->createElement("div");
    for (auto _ : state) div->setInnerHTML(html);
}
BENCHMARK(ParseNested)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
