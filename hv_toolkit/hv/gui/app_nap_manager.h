#pragma once
// Keeps the system from throttling the application while it does work the
// user waits for (user activity) or long work in the background (background
// activity). Linux has no such throttling: the switch only keeps its state.
#include <QString>
#include <memory>
#include <optional>

namespace hv {

class app_nap_manager {
public:
    app_nap_manager();
    // Running activities are not ended: they stay begun for the process.
    ~app_nap_manager();
    app_nap_manager(app_nap_manager const&) = delete;
    app_nap_manager& operator=(app_nap_manager const&) = delete;

    // A start while that activity runs is ignored, its reason too; a stop
    // while it is idle does nothing. The two activities are independent.
    void start_user(QString const& reason);
    void stop_user();
    void start_background(QString const& reason);
    void stop_background();

    // The reason the running activity was begun with; empty while it is idle.
    std::optional<QString> user_activity() const;
    std::optional<QString> background_activity() const;

private:
    struct activity_record;
    std::unique_ptr<activity_record> activities;
};

} // namespace hv
