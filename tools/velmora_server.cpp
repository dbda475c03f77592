// velmora-server: serves remote sessions of the engine until SIGINT or SIGTERM.
//
//   velmora-server --port N --user U --password-file F [--host 127.0.0.1] [--users-file F]
//
// The password is read from a file (first line), never from the command line, where other
// users of the machine could see it.
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "kva/core/exceptions.h"
#include "kva/net/server.h"
#include "kva/runtime/session.h"

namespace {

// Written only by onSignal and polled by the wait loop in main; a volatile std::sig_atomic_t is
// the kind of object a signal handler may store to.
volatile std::sig_atomic_t stop_requested = 0;

// Only records the request, so the server is stopped and the runtime finalized from main, outside
// the handler.
void onSignal(int) { stop_requested = 1; }

// Status 2 marks a command-line error, apart from the status 1 that main returns when a file can't
// be read or the server fails.
int usage() {
    std::cerr << "usage: velmora-server --port N (--user U --password-file F | --users-file F) [--host ADDRESS]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    kva::ServerOptions options;
    std::string user;
    std::string password_file;
    std::string users_file;
    bool have_port = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Every flag takes a value, so a flag in last place with nothing after it is a usage
        // error; the next line then moves i past the value it consumes.
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (flag == "--port") {
            try {
                // std::stoi throws on text with no leading number or out of int range, both caught
                // below; trailing characters are ignored, so "80x" is read as 80.
                options.port = std::stoi(value);
            } catch (const std::exception&) {
                return usage();
            }
            have_port = true;
        } else if (flag == "--host") {
            options.host = value;
        } else if (flag == "--user") {
            user = value;
        } else if (flag == "--password-file") {
            password_file = value;
        } else if (flag == "--users-file") {
            users_file = value;
        } else {
            return usage();
        }
    }
    // The user and the password file must come together, and at least one of the user or the users
    // file must be given: a lone --users-file passes, while --user without --password-file fails.
    if (!have_port || (user.empty() != password_file.empty()) || (user.empty() && users_file.empty())) return usage();
    try {
        if (!users_file.empty()) options.users.loadFile(users_file);
        if (!user.empty()) {
            std::ifstream in(password_file);
            std::string password;
            if (!in || !std::getline(in, password)) {
                std::cerr << "velmora-server: cannot read the password file " << password_file << "\n";
                return 1;
            }
            // Drops the carriage return left at the end of the line when the file has CRLF line
            // endings.
            if (!password.empty() && password.back() == '\r') password.pop_back();
            options.users.setPassword(user, password);
        }
        // The runtime is set up before the server is built and is finalized only after the server
        // stops.
        kva::KelvadbLib::initializeRuntime(0, nullptr);
        kva::EngineServer server(std::move(options));
        server.start();
        // The handlers go in once the server has started, so a signal that arrives earlier gets
        // its default action.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::cout << "velmora-server listening on " << server.host() << ":" << server.port() << std::endl;
        while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.stop();
        kva::KelvadbLib::finalizeRuntime();
    } catch (const std::exception& e) {
        std::cerr << "velmora-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
