#pragma once
// The one page that `brimlet serve` offers: the device's screen at its real
// size, the pointer turned into user actions, buttons for rotate and print
// screen, a field for any script action and the log of actions.
#include <string_view>

namespace brimlet::serve {

std::string_view pageHTML();

}  // namespace brimlet::serve
