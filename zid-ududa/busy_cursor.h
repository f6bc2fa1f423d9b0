#pragma once
// Long work on the GUI thread (loading, saving, sending an image) freezes the
// window: while a busy_cursor lives the program shows the busy cursor, and
// before the work starts the screen is brought up to date, so that a file
// dialog just closed does not stay painted over the window.
class busy_cursor {
public:
    busy_cursor();
    ~busy_cursor();
    busy_cursor(busy_cursor const&) = delete;
    busy_cursor& operator=(busy_cursor const&) = delete;
};
