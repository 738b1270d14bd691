#pragma once

// A font dialog that gives its standing answer (none cancels), or when pointSize is set the
// font it was shown at that size, and remembers what it was asked.

#include "platform/ui/widgets/FontChooser.h"

#include <optional>
#include <vector>

class ScriptedFontChooser : public ui::FontChooser {
 public:
  std::optional<QFont> choose(const ui::FontRequest& request) override {
    requests.push_back(request);
    seen = request;
    if (pointSize) {
      QFont chosen = request.initial;
      chosen.setPointSize(*pointSize);
      return chosen;
    }
    return answer;
  }
  std::optional<QFont> answer;
  std::optional<int> pointSize;
  std::vector<ui::FontRequest> requests;
  ui::FontRequest seen;  // the last request
};
