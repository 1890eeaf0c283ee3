// Recording.hpp — a test double that stands in for an automation server.
//
// Every call made on any object that descends from the application object
// is written to `log` as one line that names the whole path from the
// application, so a reader sees both the call and how its object was
// reached:
//
//   Range("A1", "y1")                    property read
//   Range("A1", "y1").MergeCells = True  property assignment
//   workbooks.add()                      method call
//
// Texts are quoted, booleans are True/False, numbers are decimal. Reads
// answer with a new object for the extended path; calls answer with empty.
// `failAt` makes the call with that 0-based log index fail with
// `failMessage` (the line is logged first). `onCall`, when set, runs after
// each line is logged, so a test can look at its own state mid-sequence. `liveObjects` counts the
// objects not yet released, so a test can see that a client let go of
// everything.
#pragma once

#include "hwt/automation/Automation.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hwt::automation {

class RecordingServer {
public:
    RecordingServer();

    struct State {
        std::vector<std::string> log;
        long failAt = -1;
        std::string failMessage = "The remote procedure call failed.";
        long liveObjects = 0;
        int created = 0; // application objects made by the factory
        std::function<void(const std::string &line)> onCall;
    };

    // The factory to register; each creation makes a new application object.
    ServerFactory factory() const;
    State &state() noexcept { return *state_; }
    const std::vector<std::string> &log() const noexcept { return state_->log; }

private:
    std::shared_ptr<State> state_;
};

// Renders a variant the way the log shows it.
std::string renderVariant(const Variant &v);

} // namespace hwt::automation
