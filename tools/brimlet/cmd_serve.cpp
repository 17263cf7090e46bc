/*
 * Runs the device on one thread and lets a browser page drive it through a desk shared with the
 * screen server. Each action line, whether from the start-up list or from the page, goes through
 * the same closure: the script runs it, the run loop settles, and the outcome carries the result
 * and the printed text. After each turn the key window is drawn and published to the desk. The
 * session must begin before the script runs and is ended on each way out after that.
 */
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "automation/point_verbs.h"
#include "automation/script.h"
#include "brimlet/commands.h"
#include "brimlet/embedded_cloud.h"
#include "brimlet/interrupt.h"
#include "brimlet/serve/device_desk.h"
#include "brimlet/serve/screen_server.h"
#include "brimlet/session.h"
#include "foundation/run_loop.h"
#include "uikit/graphics/view_renderer.h"
#include "uikit/views/ui_window.h"

namespace brimlet {

namespace {

// The device, system and language words are not checked while parsing. They become script lines,
// and a bad one shows up as a failed start-up action.
struct ServeOptions {
    int port = 0;
    std::string device = "phone", system = "with-activity", lang = "en";
    CloudOptions cloud;
};

// Taken by value because takeCloudOptions works on the list itself; the loop then reads what is
// left in it.
foundation::Result<ServeOptions> parseOptions(ArgList args) {
    ServeOptions o;
    o.cloud = FOUNDATION_TRY(takeCloudOptions(args));
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Each option left here takes a value, so a last word standing alone is an error whatever
        // its name.
        if (i + 1 >= args.size()) return foundation::Failure{"unknown or incomplete option '" + a + "'"};
        const std::string& v = args[++i];
        if (a == "--port") {
            char* end = nullptr;
            const long p = std::strtol(v.c_str(), &end, 10);
            // end == v.c_str() means no digits were read, as with an empty value; *end means text
            // follows them, as in "80x". 0 and 65535 are both accepted.
            if (end == v.c_str() || *end || p < 0 || p > 65535)
                return foundation::Failure{"--port takes a number from 0 to 65535"};
            o.port = static_cast<int>(p);
        } else if (a == "--device") {
            o.device = v;
        } else if (a == "--system") {
            o.system = v;
        } else if (a == "--lang") {
            o.lang = v;
        } else {
            return foundation::Failure{"unknown option '" + a + "'"};
        }
    }
    return o;
}

// The key window as the person sees it, at one pixel a point.
void capture(serve::DeviceDesk& desk) {
    uikit::UIWindow* w = uikit::UIApplication::sharedApplication()->keyWindow();
    // With no window or no image nothing is published in this turn.
    if (!w) return;
    // Pending layout is done first, or the picture would show views at their old places.
    w->layoutIfNeeded();
    auto image = uikit::renderViewTreeToImage(w);
    if (!image) return;
    const objc::CGSize size = image->size();
    desk.publish(image->pngBytes(), static_cast<int>(size.width), static_cast<int>(size.height));
}

}  // namespace

// The device in a web browser: the host launched as `run` and `shell` do,
// its screen and its actions served on loopback to one page.
int cmdServe(const ArgList& args) {
    catchInterrupts();
    auto parsed = parseOptions(args);
    if (!parsed) {
        std::fprintf(stderr, "brimlet serve: %s\n", parsed.error().message().c_str());
        std::fprintf(stderr,
                     "usage: brimlet serve [--port N] [--device phone|pad] [--system with-activity|without-activity]"
                     " [--lang CODE] %s\n",
                     kCloudOptionsUsage);
        return 2;
    }
    const ServeOptions& options = *parsed;
    if (auto started = startCloud(options.cloud); !started) {
        std::fprintf(stderr, "brimlet serve: %s\n", started.error().message().c_str());
        return 1;
    }
    beginSession();
    automation::registerPointVerbs();
    automation::Script script;
    serve::DeviceDesk desk;
    int lineNumber = 0;
    auto run = [&](const std::string& line) {
        std::ostringstream out;
        automation::Script::Context ctx{out, {}, ++lineNumber};
        serve::ActionOutcome outcome;
        // The bare word is answered here without the script, and the outcome keeps its default
        // result, which counts as success.
        if (line == "help") {
            out << "actions:\n" << verbHelp();
        } else {
            outcome.result = script.runLine(line, ctx);
            // The screen is shown once what the action started has settled.
            foundation::RunLoop::main().runUntilIdle(5);
        }
        // Read after the run loop has settled, so that text written to the stream meanwhile is
        // included.
        outcome.output = out.str();
        return outcome;
    };
    // The choices come before the launch. All elements must be std::string for the list's type to
    // be deduced, hence the explicit one at the end.
    for (const std::string& line :
         {"device " + options.device, "system " + options.system, "lang " + options.lang, std::string("launch")}) {
        serve::ActionOutcome outcome = run(line);
        desk.record(line, outcome);
        if (!outcome.result) {
            std::fprintf(stderr, "brimlet serve: %s: %s\n", line.c_str(), outcome.result.error().message().c_str());
            endSession();
            return 1;
        }
    }
    // Drawn before the server starts, so that the desk can already hold a picture for the first
    // page opened.
    capture(desk);

    // Declared after the desk it is built on, and so destroyed before it.
    serve::ScreenServer server(desk);
    auto address = server.start(options.port);
    if (!address) {
        std::fprintf(stderr, "brimlet serve: %s\n", address.error().message().c_str());
        endSession();
        return 1;
    }
    std::cout << "serving the device on " << *address << "\n(open it in a browser; Ctrl-C stops)" << std::endl;

    // Only this thread touches the device: actions, the loop and drawing.
    while (!interruption()) {
        const bool acted = desk.serveOne(std::chrono::milliseconds(250), run);
        // An action has already run the loop in the closure. Without one the loop is run here, so
        // that timers and other pending work still move the device on.
        if (!acted) foundation::RunLoop::main().runUntilIdle(0.25);
        capture(desk);
    }
    desk.close();
    server.stop();
    endSession();
    return 0;
}

}  // namespace brimlet
