#pragma once

// Parts of a file fetched by byte ranges: HTTP Range (several ranges a request where the
// server answers multipart/byteranges), FTP REST with the range's length read and the data
// connection closed.

#include <QString>
#include <functional>
#include <vector>

class OperationView;
struct Fields;

namespace transfer {

struct Remote;

struct ByteRange
{
    qint64 first = 0;
    qint64 length = 0;
    qint64 end() const { return first + length; }
};

enum class RangesFetched
{
    All,
    Refused, // the server sends the whole file, or refuses ranges
    Failed,
    Stopped
};

// Receives every byte of the ranges exactly once, in ascending order of offset; false stops
// the fetch (Failed).
using RangeSink = std::function<bool(qint64 offset, const char* data, qint64 size)>;

// Sorted, with neighbours closer than `gap` bytes joined into one range.
std::vector<ByteRange> coalescedRanges(std::vector<ByteRange> ranges, qint64 gap);

// The ranges of the file at remotePath from the chosen server (FTP below 2, HTTP otherwise),
// each requested once (a range cut short is asked again from where it stopped, while every
// round brings bytes). Nothing is logged; the journal hears why it failed. *received: the
// bytes that came over the network.
RangesFetched fetchRanges(const QString& remotePath, const std::vector<ByteRange>& ranges,
                          const RangeSink& sink, const Fields& fields, OperationView& view,
                          const Remote& remote, qint64* received);

} // namespace transfer
