/*
 * Records each requested address before passing it to the opener, if one is set.
 */
#include "engine/application.h"

namespace engine {

void Application::OpenURL(const std::string& url) {
    _openedUrls.push_back(url);
    if (_opener) _opener(url);
}

}  // namespace engine
