#pragma once
#include <stdexcept>
#include <string>

namespace engine {

// A call made in a state that does not allow it: a programming error, never a game situation.
class InvalidOperation : public std::logic_error {
public:
    explicit InvalidOperation(const std::string& message = "") : std::logic_error(message) {}
};

}  // namespace engine
