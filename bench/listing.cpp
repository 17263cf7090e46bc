// Reading and ordering a 100,000-entry listing reply of each service,
// against simdjson parsing the same bytes alone and against Python's
// json.loads plus a natural-order sort of the names, in the same run.
#include <benchmark/benchmark.h>

#include "bench_start.h"
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#include "cloud/date_text.h"
#include "cloud/listing.h"
#include "cloud/name_order.h"
#include "cloud/service.h"
#include "platform.h"

namespace {

// Builds one synthetic listing reply for each service and times the stages of handling it:
// reading, ordering names, making records and parsing dates, with simdjson and Python as
// yardsticks. The benchmark argument is the service number, which indexes the service table, the
// cached replies and the date samples alike. Replies are generated once from fixed seeds and
// shared by the benchmarks that need one, so the figures for a service refer to the same bytes.
// The Python figure comes from a child process that times itself, and is only passed on.
constexpr int kEntries = 100000;
// Upper and lower case and accented letters are mixed, so ordering has more than plain lower-case
// ASCII to deal with.
const char* kWords[] = {"report", "Photo",  "scan",   "Invoice", "notes",
                        "Draft",  "backup", "Résumé", "plan",    "Übersicht"};

// The seed depends only on the service, and values are taken by remainder rather than through a
// library distribution, so a service gets the same reply on each run.
std::string makeReply(int service) {
    std::mt19937 rng(42 + service);
    std::string out;
    // Room for about 260 bytes an entry, 26,000,000 in total, so that the text seldom if ever has
    // to move while it grows.
    out.reserve(kEntries * 260);
    const auto& d = bl::service[static_cast<std::size_t>(service)];
    out += "{\"" + d.contentsKey + "\":[";
    for (int i = 0; i < kEntries; ++i) {
        // About one entry in ten is a folder. The number in the name cannot repeat, because
        // 1000003 is prime and larger than the entry count: entry 1 gets 7919, and entry 127 gets
        // 1005713 - 1000003 = 5710.
        bool folder = rng() % 10 == 0;
        // A folder holds each name once; the numbers are scattered so that
        // the reply is in no useful order.
        std::string name = std::string(kWords[rng() % 10]) + " " + std::to_string(i * 7919L % 1000003) +
                           (folder ? "" : ".pdf");
        std::string size = std::to_string(rng() % 100000000);
        if (i) out += ',';
        switch (service) {
            // This form has no separate name field: the name is the last part of the path, which
            // is why the Python script needs its path flag.
            case bl::kDropbox:
                out += "{\"path\":\"/Work/" + name + "\",\"is_dir\":" + (folder ? "true" : "false") +
                       ",\"bytes\":" + size + ",\"rev\":\"" + std::to_string(rng()) +
                       "\",\"modified\":\"Tue, 05 Feb 2013 10:12:46 "
                       "+0000\",\"thumb_exists\":false,\"icon\":\"page_white\"}";
                break;
            case bl::kBox:
                out += "{\"type\":\"" + std::string(folder ? "folder" : "file") + "\",\"id\":\"" +
                       std::to_string(i + 1000) + "\",\"name\":\"" + name + "\",\"size\":" + size + ",\"sha1\":\"" +
                       std::to_string(rng()) +
                       "\",\"content_modified_at\":\"2013-02-05T10:12:46-08:00\",\"etag\":\"0\"}";
                break;
            // Here the size is a quoted string, and the etag contains escaped quotes, so the reply
            // also exercises unescaping.
            case bl::kGoogleDrive:
                out += "{\"mimeType\":\"" +
                       std::string(folder ? "application/vnd.google-apps.folder" : "application/pdf") +
                       "\",\"title\":\"" + name + "\",\"fileSize\":\"" + size +
                       "\",\"modifiedDate\":\"2013-02-05T10:12:46.000Z\"" + ",\"etag\":\"\\\"e" +
                       std::to_string(rng()) + "\\\"\",\"id\":\"0B" + std::to_string(i) +
                       "\",\"downloadUrl\":\"https://doc.example/f/" + std::to_string(i) + "\"}";
                break;
            // Folders carry no type in this form; an added count field is what tells them from
            // files.
            default:
                out += "{\"id\":\"file." + std::to_string(i) + "\",\"name\":\"" + name + "\",\"size\":" + size +
                       (folder ? ",\"count\":3" : "") + ",\"updated_time\":\"2013-02-05T10:12:46+0000\"}";
        }
    }
    out += "]}";
    return out;
}

// Builds a reply the first time it is asked for. An empty string can stand for "not built yet"
// because makeReply writes at least the enclosing brackets. The array is static, so the returned
// reference stays good for the whole run. Callers must pass a number below kServiceCount, as the
// index is not checked.
const std::string& reply(int service) {
    static std::string replies[bl::kServiceCount];
    if (replies[service].empty()) replies[service] = makeReply(service);
    return replies[service];
}

// What the engine does with a reply: read it and, with `order`, put the
// items in display order, kept compact. Reading alone shows the share of
// each half.
template <bool order>
void BM_Read(benchmark::State& state) {
    int service = static_cast<int>(state.range(0));
    const std::string& body = reply(service);
    auto account = foundation::NSDictionary::create();
    for (auto _ : state) {
        // A new reader for each iteration, so that pages do not pile up from one to the next.
        bl::BLListingReader reader(service, account, "/Work");
        reader.addPage(body);
        if constexpr (order) benchmark::DoNotOptimize(reader.takeListing().count());
        // Without ordering nothing else uses the result, so handing out the reader's address keeps
        // the compiler from dropping the work.
        benchmark::DoNotOptimize(&reader);
    }
    state.SetLabel(bl::service[static_cast<std::size_t>(service)].name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_ParseAndOrder(benchmark::State& state) { BM_Read<true>(state); }
void BM_ReadReply(benchmark::State& state) { BM_Read<false>(state); }

// ...and ordering the names, laid out one after another in reply order
// as the reader keeps them.
void BM_OrderNames(benchmark::State& state) {
    int service = static_cast<int>(state.range(0));
    auto account = foundation::NSDictionary::create();
    bl::BLListingReader reader(service, account, "/Work");
    reader.addPage(reply(service));
    bl::BLListedItems listing = reader.takeListing();
    std::vector<std::string> shuffled;
    for (std::size_t i = 0; i < listing.count(); ++i) shuffled.emplace_back(listing.name(listing[i]));
    // The listing comes back already in display order, so its names are shuffled first; the fixed
    // seed gives the same arrangement each run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(1));
    std::string block;
    // The block has to be complete before any view is taken, since appending may move its storage
    // and leave earlier views dangling. Names of 2 and 3 bytes give views at offsets 0 and 2.
    for (const auto& n : shuffled) block += n;
    std::vector<std::string_view> names;
    std::size_t at = 0;
    for (const auto& n : shuffled) {
        names.emplace_back(block.data() + at, n.size());
        at += n.size();
    }
    for (auto _ : state) {
        auto order = bl::orderNames(names);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetLabel(bl::service[static_cast<std::size_t>(service)].name);
}

// The same and then the records and ids that storing the listing keeps.
void BM_ParseOrderAndMakeRecords(benchmark::State& state) {
    int service = static_cast<int>(state.range(0));
    const std::string& body = reply(service);
    for (auto _ : state) {
        // The account is made inside the loop, so creating it counts, as does releasing the
        // listing at the end of each pass.
        auto account = foundation::NSDictionary::create();
        auto listing = bl::parseListing(service, body, account.get(), "/Work");
        benchmark::DoNotOptimize(listing.get());
    }
    state.SetLabel(bl::service[static_cast<std::size_t>(service)].name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

// Every record of the stored listing asked for, as scrolling through the
// whole folder does: each made once, from the listing's block.
void BM_MakeEveryRecord(benchmark::State& state) {
    int service = static_cast<int>(state.range(0));
    const std::string& body = reply(service);
    for (auto _ : state) {
        // Parsing is kept off the clock. Each iteration needs a new listing, because one that has
        // already made its records would not make them again.
        state.PauseTiming();
        auto account = foundation::NSDictionary::create();
        auto listing = bl::parseListing(service, body, account.get(), "/Work");
        state.ResumeTiming();
        for (std::size_t i = 0, n = listing->count(); i < n; ++i) benchmark::DoNotOptimize(listing->objectAtIndex(i));
        state.PauseTiming();
        // Releasing the listing is kept off the clock as well.
        listing.reset();
        state.ResumeTiming();
    }
    state.SetLabel(bl::service[static_cast<std::size_t>(service)].name);
}

// The dates of one reply alone, in the service's own form.
void BM_ReadDates(benchmark::State& state) {
    // Ordered by service number and in the same forms that makeReply writes.
    static const char* kTexts[] = {"Tue, 05 Feb 2013 10:12:46 +0000", "2013-02-05T10:12:46-08:00",
                                   "2013-02-05T10:12:46.000Z", "2013-02-05T10:12:46+0000"};
    int service = static_cast<int>(state.range(0));
    const bl::DateTextReader dates(bl::service[static_cast<std::size_t>(service)].dateFormat);
    // Seconds vary, so that no two neighbours are the same text.
    std::vector<std::string> texts(kEntries, kTexts[service]);
    // Position of the seconds: "Tue, 05 Feb 2013 10:12:" is 23 characters long and
    // "2013-02-05T10:12:" is 17.
    const std::size_t secondsAt = service == bl::kDropbox ? 23 : 17;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The tens digit stays below 6, so the seconds are valid: entry 7 gets 17 and entry 30 is
        // back at 00. The units digit alone already makes neighbours differ.
        texts[i][secondsAt] = static_cast<char>('0' + i % 6);
        texts[i][secondsAt + 1] = static_cast<char>('0' + i % 10);
    }
    for (auto _ : state) {
        double sum = 0;
        for (const auto& t : texts) sum += dates.read(t).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(bl::service[static_cast<std::size_t>(service)].name);
}

void BM_SimdjsonParseAlone(benchmark::State& state) {
    int service = static_cast<int>(state.range(0));
    // simdjson reads a little past the end of its input, so the reply is copied once, outside the
    // timing, into a buffer with the padding it needs.
    simdjson::padded_string padded(reply(service));
    // One parser serves all iterations and reuses its buffers, so only the first parse pays for
    // allocating them.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element doc;
        auto error = parser.parse(padded).get(doc);
        benchmark::DoNotOptimize(error);
    }
    state.SetLabel(bl::service[static_cast<std::size_t>(service)].name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * padded.size()));
}

// Python's json.loads and a natural-order sort of the names, timed by
// Python itself on the same bytes.
const char* kPython = R"(
import json, re, sys, time
body = open(sys.argv[1], 'rb').read()
key, name, path = sys.argv[2], sys.argv[3], sys.argv[4] == '1'
split = re.compile(r'(\d+)')
def natural(s):
    return [int(t) if t.isdigit() else t.lower() for t in split.split(s)]
best = None
for _ in range(3):
    t0 = time.perf_counter()
    items = json.loads(body)[key]
    names = [i[name].rsplit('/', 1)[-1] if path else i[name] for i in items]
    names.sort(key=natural)
    t = time.perf_counter() - t0
    best = t if best is None or t < best else best
print(best)
)";

// Runs the script once for a service and remembers the best of its three timings. Zero means not
// measured yet. A failure is stored as -1, which does not pass the test for a cached value, so the
// next call tries again.
double pythonSeconds(int service) {
    static double cached[bl::kServiceCount] = {};
    if (cached[service] > 0) return cached[service];
    // An array rather than a pointer to a literal, because mkdtemp writes the final name over the
    // X's.
    char dir[] = "/tmp/brimlet-bench-XXXXXX";
    if (!mkdtemp(dir)) return -1;
    std::string data = std::string(dir) + "/reply.json", script = std::string(dir) + "/run.py";
    if (std::FILE* f = std::fopen(data.c_str(), "wb")) {
        std::fwrite(reply(service).data(), 1, reply(service).size(), f);
        std::fclose(f);
    }
    if (std::FILE* f = std::fopen(script.c_str(), "wb")) {
        std::fputs(kPython, f);
        std::fclose(f);
    }
    const auto& d = bl::service[static_cast<std::size_t>(service)];
    // The order must match sys.argv in the script: data file, list key, name key, path flag. With
    // the flag at 1 "/Work/plan 7919.pdf" is sorted as "plan 7919.pdf". The words are not quoted
    // for the shell, so the keys must be free of blanks and special characters.
    std::string cmd = "python3 " + script + " " + data + " " + d.contentsKey + " " + d.nameKey + " " +
                      (d.nameIsPath ? "1" : "0");
    double seconds = -1;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        // popen succeeds even when python3 is missing, as it only starts a shell; the lack of a
        // number in the output is what shows the failure.
        if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
        pclose(p);
    }
    // rmdir removes only an empty directory, so both files have to go first.
    std::remove(data.c_str());
    std::remove(script.c_str());
    rmdir(dir);
    return cached[service] = seconds;
}

void BM_PythonJsonLoadsAndNaturalSort(benchmark::State& state) {
    int service = static_cast<int>(state.range(0));
    double seconds = pythonSeconds(service);
    if (seconds <= 0) {
        state.SkipWithError("python3 did not run");
        return;
    }
    // The loop does no work and reports the time Python measured, leaving out interpreter start-up
    // and reading the file.
    for (auto _ : state) state.SetIterationTime(seconds);
    state.SetLabel(bl::service[static_cast<std::size_t>(service)].name);
}

// Large listings are read and ordered on two threads: the time is wall
// time, and the CPU time counts both threads.
BENCHMARK(BM_ParseAndOrder)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// DenseRange includes both ends, so this runs for services 0, 1, 2 and 3.
BENCHMARK(BM_ParseOrderAndMakeRecords)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_MakeEveryRecord)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReply)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OrderNames)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReadDates)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonParseAlone)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
// One iteration is enough, since further ones would only repeat the cached number.
BENCHMARK(BM_PythonJsonLoadsAndNaturalSort)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchstart::runBenchmarks(argc, argv);
    return 0;
}
