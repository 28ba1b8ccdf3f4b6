/*
 * Words the messages that go with sorting corpus files into groups by a metadata file. Reading
 * that file ends in one message box, success or failure; a grouping made from it then yields a
 * list of notices, one for each kind of row or file it left out. Numbers pass through helpers that
 * group their digits and fit the wording to one or many. Nothing here keeps state between calls.
 */
#include "frontend/group_texts.h"

#include "frontend/window_texts.h"

namespace quorvel {

namespace {

// Twelve files give ten names and then " ... and 2 more"; exactly ten give the names alone, and an
// empty list gives an empty text.
std::string named_files(const std::vector<std::string>& files) {
  std::string text;
  for (std::size_t i = 0; i < files.size() && i < kNamedFiles; ++i) {
    if (i > 0) text += ", ";
    text += files[i];
  }
  if (files.size() > kNamedFiles) text += " ... and " + group_thousands(files.size() - kNamedFiles) + " more";
  return text;
}

// "1 selected file has" / "2 selected files have".
std::string selected_files_have(std::size_t files) {
  return group_thousands(files) + (files == 1 ? " selected file has" : " selected files have");
}

}  // namespace

UserMessage metadata_loaded(const FileMetadata& metadata) {
  const std::size_t files = metadata.attributes_by_file.size();
  std::string text = "Loaded metadata for " + group_thousands(files) + (files == 1 ? " file" : " files") + " (" +
                     std::to_string(metadata.attribute_names.size()) +
                     (metadata.attribute_names.size() == 1 ? " attribute: " : " attributes: ");
  for (std::size_t i = 0; i < metadata.attribute_names.size(); ++i) {
    if (i > 0) text += ", ";
    text += metadata.attribute_names[i];
  }
  return {UserMessage::Kind::information, "Success", text + ")."};
}

UserMessage metadata_failed(const std::string& reason) {
  return {UserMessage::Kind::error, "Error", "Failed to load metadata file: " + reason};
}

// The three checks are independent, so one grouping can leave up to three notices, in this order.
// A count of zero adds nothing, which is why the wording only has to tell one from many.
std::vector<std::string> grouping_notices(const FileGrouping& grouping, const std::string& attribute) {
  std::vector<std::string> notices;
  if (const std::size_t rows = grouping.rows_without_selected_file; rows > 0) {
    notices.push_back(group_thousands(rows) + (rows == 1 ? " row" : " rows") +
                      " of the metadata file name" + (rows == 1 ? "s a file that is" : " files that are") +
                      " not selected; " + (rows == 1 ? "it is" : "they are") + " ignored.");
  }
  if (!grouping.files_without_row.empty()) {
    notices.push_back(selected_files_have(grouping.files_without_row.size()) +
                      " no row in the metadata file and belong" + (grouping.files_without_row.size() == 1 ? "s" : "") +
                      " to no group: " + named_files(grouping.files_without_row));
  }
  if (!grouping.files_without_value.empty()) {
    notices.push_back(selected_files_have(grouping.files_without_value.size()) + " no value for " + attribute +
                      " and belong" + (grouping.files_without_value.size() == 1 ? "s" : "") +
                      " to no group: " + named_files(grouping.files_without_value));
  }
  return notices;
}

}  // namespace quorvel
