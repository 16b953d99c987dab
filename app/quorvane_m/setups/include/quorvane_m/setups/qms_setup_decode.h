#pragma once

// Decoding a whole setup archive into a setup with rebuilt views: no storage
// and no network, so the fuzzer drives it from memory.

#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/quorvane_m_setup.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace setups {

// Turns one view object into the live views' view; throws on bad content.
using QmsViewRebuild = std::function<common::Json(const common::Json& viewObject)>;

// The archive's view pictures ("thumbnails/<N>.png", 0 <= N < views), in
// archive order. They are stored only once the operator takes the views.
using QmsViewPictures = std::vector<std::pair<int, QByteArray>>;

struct ParsedQmsSetup
{
    QuorvaneMSetup setup; // views rebuilt
    QmsViewPictures pictures;
};

// Copies the archive's instrument images and repoints the view objects.
using QmsImageRestore =
    std::function<void(const QmsArchive& archive, std::vector<common::Json>& viewObjects)>;

// Throws QmsParseException. Writes nothing but the instrument images, into
// the instrument image folder of the documents folder (first form) or
// through `restore`.
ParsedQmsSetup parseQmsBytes(const QByteArray& bytes, const QString& name,
                             const QmsViewRebuild& rebuild);
ParsedQmsSetup parseQmsBytes(const QByteArray& bytes, const QString& name,
                             const QmsViewRebuild& rebuild, const QmsImageRestore& restore);

} // namespace setups
