#pragma once
// A German locale (decimal comma) for tests of locale-independent number
// text. The machine need not have it installed: it is compiled once per
// process from the glibc locale sources into a temporary folder.
namespace tw_test {

// Switches the whole process (setlocale LC_ALL) to de_DE.UTF-8 and back to the
// previous locale at the end of the scope. `active()` is false when the
// locale could not be built; the test should then skip.
class german_locale_scope {
public:
    german_locale_scope();
    ~german_locale_scope();
    german_locale_scope(german_locale_scope const&) = delete;
    german_locale_scope& operator=(german_locale_scope const&) = delete;
    bool active() const { return previous != nullptr; }

private:
    char* previous = nullptr;
};

} // namespace tw_test
