/*
 * Checks that the manager keeps one user and one background activity, each reported by its reason
 * or as empty when stopped.
 */
#include "hv/gui/app_nap_manager.h"

#include <gtest/gtest.h>

TEST(app_nap_manager, activities_start_once_and_stop_independently)
{
    hv::app_nap_manager manager;
    EXPECT_FALSE(manager.user_activity());
    EXPECT_FALSE(manager.background_activity());

    manager.start_user("exporting");
    // A second start while one is running keeps the first reason.
    manager.start_user("second reason");
    EXPECT_EQ(manager.user_activity(), QString("exporting"));

    // Stopping the background activity leaves the user activity alone.
    manager.stop_background();
    EXPECT_EQ(manager.user_activity(), QString("exporting"));

    manager.start_background("indexing");
    manager.stop_user();
    EXPECT_FALSE(manager.user_activity());
    EXPECT_EQ(manager.background_activity(), QString("indexing"));

    // Stopping twice does no harm, and a stopped activity can start again with a new reason.
    manager.stop_user();
    manager.start_user("again");
    EXPECT_EQ(manager.user_activity(), QString("again"));
}
