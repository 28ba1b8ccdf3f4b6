// The wording around groups of files: loading a metadata file and what a
// grouping leaves out. The window shows these texts; batch prints them.
// Plain functions of plain data; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/model/file_metadata.h"
#include "frontend/commands.h"

namespace quorvel {

// The box after reading a metadata file: "Loaded metadata for 40 files
// (2 attributes: l1, decade)." or "Failed to load metadata file: {reason}"
// (the reason names the line).
UserMessage metadata_loaded(const FileMetadata& metadata);
UserMessage metadata_failed(const std::string& reason);

// The notices a grouping leaves, one text each; empty when every selected
// file is in a group and every row names a selected file:
//   "3 rows of the metadata file name files that are not selected; they are ignored."
//   "2 selected files have no row in the metadata file and belong to no group: a.txt, b.txt"
//   "1 selected file has no value for l1 and belongs to no group: c.txt"
// Lists of files stop after kNamedFiles names ("... and 12 more").
inline constexpr std::size_t kNamedFiles = 10;
std::vector<std::string> grouping_notices(const FileGrouping& grouping, const std::string& attribute);

// The notice when a new corpus selection names none of the metadata's files.
inline constexpr const char* kMetadataDropped =
    "The metadata file names none of the selected corpus files, so it is no longer used; groups are the "
    "files' folders.";

}  // namespace quorvel
