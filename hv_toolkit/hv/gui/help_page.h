#pragma once
// The help page: a local HTML page per language carried as a Qt resource,
// adapted to the platform's key names, copied into a private temporary folder
// (removed at exit) and opened in the default browser.
#include <QString>
#include <utility>
#include <vector>

namespace hv {

// Replacements applied in order to the page text. Pages name the shortcut key
// Ctrl (English) or Strg (German), and write a key that must stay the Control
// key as StXrg or CtXrl.
using key_name_table = std::vector<std::pair<QString, QString>>;

// macOS: the shortcut key is Cmd; the placeholders become Ctrl.
key_name_table const& help_key_names_macos();
// Linux: Ctrl and Strg stay; the placeholders become the Control key's names.
key_name_table const& help_key_names_linux();

QString adapt_help_text(QString text, key_name_table const& key_names);

// Writes the page for the user's language (English when the template has no
// page for it) into the private help folder; returns the written file's path,
// or an empty string (with a warning) when nothing could be written.
QString write_help_page(QString const& page_template, key_name_table const& key_names);

// `page_template` holds one %1 for the language code. Opens nothing when the
// page could not be read or written; names the written page in a box when no
// program opens it.
void open_help(QString const& page_template, key_name_table const& key_names = help_key_names_linux());

} // namespace hv
