#pragma once
// Small fixtures shared by ShelfKit's tests.

#include <QByteArray>
#include <QString>

#include "ShelfKit/ShelfFeed.h"

namespace quill::testing {

// A valid entry with a maker-site link.
ShelfEntry app(const std::string& id, const std::string& url = "");
// A valid feed of these entries.
ShelfFeed feed(std::vector<ShelfEntry> apps);
QByteArray bytes(const ShelfFeed& feed);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

}  // namespace quill::testing
