#pragma once

#include <QString>

// Turns a fragmented MPEG-4 audio file (what the recorder writes while it
// records) into a standard one with a single index, without re-encoding.
// Blocking file work: never on the interface thread.
class M4aRemuxer
{
public:
    struct Result
    {
        bool ok = false;
        QString error; // why not, for the log
        bool rewritten = false; // false: the file already had the standard layout
        double durationSec = 0; // of the audio in the resulting file
        int channels = 0;
    };

    // True when the file's top-level boxes show fragments (a "moof", or a
    // "moov" that announces them); false for a standard or unreadable file.
    static bool isFragmented(const QString &path);

    // Rewrites `path` in place: the audio is copied packet by packet into a
    // sibling file, which is synced and then renamed over the original, so a
    // crash at any point leaves one complete file. A fragmented file cut short
    // (its last fragment half written) keeps every packet up to the cut. A
    // standard file is left untouched and only measured.
    static Result toStandard(const QString &path);

    // The sibling file toStandard() writes before it replaces `path`; hidden,
    // and named so that the muxer recognises the container.
    static QString tempPathFor(const QString &path);

    // Duration and channels of a readable file, without changing it.
    static Result measure(const QString &path);
};
