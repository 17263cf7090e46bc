#pragma once
// The cloud browser's one error alert: "HTTP <status>" with the answer's
// body as its message.
#include <functional>
#include <string>
#include <string_view>

namespace bl {

// The alert titled "HTTP %ld" with the status, the body as its message when
// the body is UTF-8 text (none otherwise), one cancel button with the
// system's "Cancel", and no delegate. A request that got no HTTP answer
// reports status 0. Main thread.
void showHTTPError(long status, std::string_view body);

// The same alert with one more button titled `buttonTitle`; choosing it
// runs `choose`.
void showHTTPErrorOffering(long status, std::string_view body, const std::string& buttonTitle,
                           std::function<void()> choose);

}  // namespace bl
