/*
 * Holds the optional reasons for the user and background activities in a record owned through a
 * unique pointer. A start stores its reason only while that slot is empty, and a stop clears it.
 * The getters return copies.
 */
#include "hv/gui/app_nap_manager.h"

namespace hv {

// An activity runs while it holds its reason; there is nothing else to hold.
struct app_nap_manager::activity_record {
    std::optional<QString> user_activity;
    std::optional<QString> background_activity;
};

// The record is created here, so `activities` is never null while the object lives.
app_nap_manager::app_nap_manager()
    : activities(std::make_unique<activity_record>())
{
}

app_nap_manager::~app_nap_manager() = default;

void app_nap_manager::start_user(QString const& reason)
{
    if (!activities->user_activity)
        activities->user_activity = reason;
}

void app_nap_manager::stop_user() { activities->user_activity.reset(); }

void app_nap_manager::start_background(QString const& reason)
{
    if (!activities->background_activity)
        activities->background_activity = reason;
}

void app_nap_manager::stop_background() { activities->background_activity.reset(); }

std::optional<QString> app_nap_manager::user_activity() const { return activities->user_activity; }

std::optional<QString> app_nap_manager::background_activity() const { return activities->background_activity; }

} // namespace hv
