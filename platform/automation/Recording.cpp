// Recording.cpp — the recording test double (see Recording.hpp).
#include "hwt/automation/Recording.hpp"

#include <cstdio>

namespace hwt::automation {

namespace {

// A test double for one automation object: it shares the server's State with every object it leads
// to and keeps the dotted path by which it was reached, so a Get of "Workbooks" from the root
// yields a child whose own calls log as "Workbooks.Add()".
class RecordingObject : public Dispatch {
public:
    RecordingObject(std::shared_ptr<RecordingServer::State> state, std::string path)
        : state_(std::move(state)), path_(std::move(path)) {
        // liveObjects counts the objects still alive; the destructor takes it back down, so it
        // reads zero once every handed-out object has been released.
        ++state_->liveObjects;
    }
    ~RecordingObject() override { --state_->liveObjects; }

    Result invoke(std::string_view member, Invoke kind, std::span<const Variant> args,
                  const Variant *value) override {
        std::string line = path_.empty() ? std::string(member) : path_ + "." + std::string(member);
        // Arguments go in parentheses, and a Call gets them even with none, so a method call
        // "Save()" logs differently from a property get "Save".
        if (!args.empty() || kind == Invoke::Call) {
            line += '(';
            for (size_t i = 0; i < args.size(); ++i) {
                if (i)
                    line += ", ";
                line += renderVariant(args[i]);
            }
            line += ')';
        }
        // Only the logged line carries " = value" for a Set; `line`, without it, becomes the path
        // of any child.
        std::string logged = line;
        if (kind == Invoke::Set)
            logged += " = " + (value ? renderVariant(*value) : std::string("?"));
        // The index is taken before the push, so failAt counts from zero. The failing call is
        // still logged and passed to onCall before the throw.
        const long index = long(state_->log.size());
        state_->log.push_back(logged);
        if (state_->onCall)
            state_->onCall(logged);
        if (index == state_->failAt)
            throw AutomationError(state_->failMessage);
        Result r;
        // Only a Get returns an object; Call and Set return an empty Result.
        if (kind == Invoke::Get)
            r.object = Object(std::make_shared<RecordingObject>(state_, line));
        return r;
    }

private:
    std::shared_ptr<RecordingServer::State> state_;
    std::string path_;
};

} // namespace

RecordingServer::RecordingServer() : state_(std::make_shared<State>()) {}

ServerFactory RecordingServer::factory() const {
    auto state = state_;
    // The lambda holds its own reference to the state, so servers it creates keep logging after
    // the RecordingServer is gone. Each call counts one creation and returns a root with an empty
    // path.
    return [state]() -> std::shared_ptr<Dispatch> {
        ++state->created;
        return std::make_shared<RecordingObject>(state, std::string());
    };
}

std::string renderVariant(const Variant &v) {
    switch (v.type()) {
    case HWT_VT_EMPTY:
        return "Empty";
    case HWT_VT_NULL:
        return "Null";
    case HWT_VT_BOOL:
        return v.toBool() ? "True" : "False";
    case HWT_VT_STR: {
        std::string quoted;
        quoted.reserve(v.textView().size() + 2);
        quoted += '"';
        quoted += v.textView();
        quoted += '"';
        return quoted;
    }
    case HWT_VT_R8: {
        char buf[64];
        // %.17g prints enough digits to tell any two doubles apart: 2.0 renders as "2", 0.1 as
        // "0.10000000000000001".
        std::snprintf(buf, sizeof buf, "%.17g", v.toDouble());
        return buf;
    }
    default:
        return v.toText();
    }
}

} // namespace hwt::automation
