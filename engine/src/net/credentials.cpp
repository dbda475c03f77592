// Credentials: the users a server admits, the users file, and constant-time comparison.
#include <fstream>

#include "kva/core/exceptions.h"
#include "kva/net/server.h"

namespace kva {

bool constantTimeEqual(const std::string& a, const std::string& b) {
    // Walk the longer string whole, so the time depends only on the lengths.
    const std::size_t length = a.size() > b.size() ? a.size() : b.size();
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0xFF;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

void Credentials::setPassword(const std::string& user, const std::string& password) {
    if (user.empty()) throw RuntimeException("A user name must not be empty");
    passwords_[user] = password;
}

bool Credentials::removeUser(const std::string& user) { return passwords_.erase(user) > 0; }

bool Credentials::verify(const std::string& user, const std::string& password) const {
    const auto found = passwords_.find(user);
    // Compare against something even for an unknown user, so both cases take as long.
    static const std::string placeholder(32, '\x5a');
    const bool match = constantTimeEqual(found == passwords_.end() ? placeholder : found->second, password);
    return found != passwords_.end() && match;
}

void Credentials::loadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw RuntimeException("Cannot open the users file " + path);
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            throw RuntimeException("The users file " + path + " line " + std::to_string(line_number) +
                                   " is not user:password");
        setPassword(line.substr(0, colon), line.substr(colon + 1));
    }
}

}  // namespace kva
