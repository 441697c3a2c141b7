#include "app/views/pellant/pellant_item.hpp"

#include "app/views/pellant/drop_records.hpp"

#include "engine/embedding/encodable_value.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvik::pellant {
namespace pellant_item_test {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
namespace fs = std::filesystem;

TEST(InferMimeTypeFromPath, ReportedTypeWinsThenTheExtensionOfTheNameThenOfThePath) {
  using O = std::optional<std::string>;
  struct Case {
    O mime, name, path, want;
  };
  const Case cases[] = {
      {{}, "Photo.JPG", {}, "image/jpeg"},
      {"image/png", "Photo.JPG", {}, "image/png"},
      {"", "notes.md", {}, "text/markdown"},
      {{}, "trailing.", {}, {}},
      {{}, "Makefile", {}, {}},
      {{}, ".png", {}, "image/png"},
      {{}, "clip.ts", {}, "video/mp2t"},
      {{}, "archive.tar.GZ", {}, "application/gzip"},
      {{}, "x.unknown", {}, {}},
      {{}, "", "/tmp/a/b.json", "application/json"},
      {{}, {}, "/tmp/a/b", {}},
      {{}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inferMimeTypeFromPath(c.mime, c.name, c.path), c.want) << c.name.value_or("-") << " " << c.path.value_or("-");
  }
}

TEST(ExtractPathBasename, CutsAtTheLastSeparatorOfEitherFormAfterTrailingOnes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},          {"/", ""},           {"a.txt", "a.txt"},           {"/home/u/a.txt", "a.txt"},
      {"/home/u/d/", "d"}, {"C:\\work\\notes\\", "notes"}, {"C:\\work/mixed\\x.md", "x.md"}, {"content://p/doc%2F1", "doc%2F1"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(extractPathBasename(path), want) << path;
}

struct TempFolder {
  fs::path root = fs::temp_directory_path() / ("pellant-items-" + std::to_string(::getpid()));
  TempFolder() {
    fs::remove_all(root);
    fs::create_directories(root / "notes");
    std::ofstream(root / "Photo.JPG") << "jpeg";
  }
  ~TempFolder() { fs::remove_all(root); }
};

TEST(DropItems, LocalFilesAndFoldersCarryTheirNamesPathsAndTypes) {
  TempFolder tmp;
  const std::string photo = (tmp.root / "Photo.JPG").string();
  const std::string notes = (tmp.root / "notes").string() + "/";
  const auto event = dropEventOf(EncodableValue(EncodableList{photo, notes, ""}));
  ASSERT_EQ(event.items.size(), 2u);

  const PellantItem& file = *event.items[0];
  EXPECT_NE(dynamic_cast<const DropFileItem*>(&file), nullptr);
  EXPECT_EQ(file.name(), "Photo.JPG");
  EXPECT_EQ(file.localPath(), photo);
  EXPECT_EQ(file.mimeType(), "image/jpeg");
  EXPECT_FALSE(file.isDirectory());

  // A folder named by a path that ends in a separator still reports its own name.
  const PellantItem& folder = *event.items[1];
  EXPECT_NE(dynamic_cast<const DropDirectoryItem*>(&folder), nullptr);
  EXPECT_EQ(folder.name(), "notes");
  EXPECT_EQ(folder.localPath(), notes);
  EXPECT_TRUE(folder.isDirectory());
  EXPECT_EQ(previewOf(folder).kind, DropItemKind::directory);
  EXPECT_EQ(folder.toString(), "PellantItem(path: " + notes + ", name: notes, isDirectory: true)");
}

TEST(DropItems, MapElementsFollowTheirFlagsAndKeepAnEmptyStoredName) {
  const auto event = dropEventOf(EncodableValue(EncodableMap{
      {"items",
       EncodableList{
           EncodableMap{{"path", "/nowhere/a.txt"}, {"name", ""}, {"isPromised", true}},
           EncodableMap{{"uri", "content://media/7"}, {"name", "clip.mp4"}},
           EncodableMap{{"uri", "content://tree/9"}, {"isDirectory", true}},
           EncodableMap{{"kind", "string"}, {"value", "hello"}},
           EncodableMap{{"name", "ignored"}},
           EncodableValue(7),
       }},
      {"strings", EncodableList{EncodableMap{{"value", "https://x"}, {"mimeType", "text/uri-list"}}, EncodableMap{}}},
      {"sessionId", "s1"},
      {"rawText", "secret words"},
  }));
  ASSERT_EQ(event.items.size(), 5u);
  EXPECT_EQ(event.sessionId, "s1");

  const PellantItem& plain = *event.items[0];
  EXPECT_EQ(plain.name(), "");  // stored empty: no basename in its place
  EXPECT_TRUE(plain.fromPromise());
  EXPECT_EQ(plain.mimeType(), "text/plain");  // from the local path, the name being empty

  const PellantItem& content = *event.items[1];
  EXPECT_EQ(content.path(), "content://media/7");
  EXPECT_EQ(content.localPath(), std::nullopt);
  EXPECT_EQ(content.name(), "clip.mp4");
  EXPECT_EQ(content.mimeType(), "video/mp4");
  ASSERT_NE(dynamic_cast<const DropFileItem*>(&content), nullptr);
  EXPECT_EQ(dynamic_cast<const DropFileItem&>(content).file().contentBacking(), ContentUriBacking{"content://media/7"});

  const PellantItem& contentFolder = *event.items[2];
  EXPECT_TRUE(contentFolder.isDirectory());
  EXPECT_EQ(contentFolder.localPath(), std::nullopt);
  EXPECT_EQ(contentFolder.name(), "9");
  EXPECT_EQ(contentFolder.path(), "content://tree/9");

  const auto* text = dynamic_cast<const DropStringItem*>(event.items[3].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->mimeType(), "text/plain");
  EXPECT_EQ(text->path(), "");
  EXPECT_FALSE(text->isDirectory());
  const auto* link = dynamic_cast<const DropStringItem*>(event.items[4].get());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->mimeType(), "text/uri-list");

  // Logs say that raw text came, never what it was.
  EXPECT_EQ(event.toString().find("secret"), std::string::npos);
  EXPECT_NE(event.toString().find("rawText: present"), std::string::npos);
}

TEST(DropItems, AMemberOfTheWrongTypeIsAFormatError) {
  EXPECT_ANY_THROW(dropEventOf(EncodableValue(EncodableMap{{"items", EncodableList{EncodableMap{{"path", 3}}}}})));
  EXPECT_ANY_THROW(offerOf(EncodableValue(EncodableMap{{"offer", EncodableMap{{"isComplete", "yes"}}}})));
}

TEST(DropOffer, ReadsFilesOrItemsAndStringsWithTheirDefaults) {
  const auto offer = offerOf(EncodableValue(EncodableMap{
      {"x", 1},
      {"items", EncodableList{EncodableMap{{"isDirectory", true}, {"name", "d"}}, EncodableMap{{"name", "a.png"}}, "skip"}},
      {"strings", EncodableList{EncodableMap{{"value", "t"}}}},
  }));
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->isComplete);
  ASSERT_EQ(offer->previews.size(), 3u);
  EXPECT_EQ(offer->previews[0].kind, DropItemKind::directory);
  EXPECT_EQ(offer->previews[1].mimeType(), "image/png");
  EXPECT_EQ(offer->previews[2].kind, DropItemKind::string);
  EXPECT_EQ(offer->previews[2].mimeType(), "text/plain");
  EXPECT_EQ(offerOf(EncodableValue(EncodableMap{{"x", 1}, {"y", 2}})), std::nullopt);
}

TEST(DropPosition, ReadsMapsAndListsOfNumbersOnly) {
  EXPECT_EQ(positionOf(EncodableValue(EncodableMap{{"x", 3}, {"y", 4.5}})), (engine::Offset{3, 4.5}));
  EXPECT_EQ(positionOf(EncodableValue(EncodableList{std::int64_t{1}, 2.0, 9})), (engine::Offset{1, 2}));
  EXPECT_EQ(positionOf(EncodableValue(EncodableMap{{"x", "3"}, {"y", 4}})), std::nullopt);
  EXPECT_EQ(positionOf(EncodableValue(EncodableList{1})), std::nullopt);
}

TEST(DropRecords, TextFormsForLogs) {
  const DropItemPreview preview{.kind = DropItemKind::file, .name = "a.png"};
  EXPECT_EQ(preview.toString(), "DropItemPreview(kind: DropItemKind.file, name: a.png, localPath: null, mimeType: image/png)");
  EXPECT_EQ((DropHoverDetails{{1, 2}, {3, 4}}).toString(),
            "DropHoverDetails(localPosition: Offset(1, 2), globalPosition: Offset(3, 4))");
  EXPECT_EQ((DropDetails{.items = {preview}}).toString(),
            "DropDetails(items: [" + preview.toString() +
                "], localPosition: Offset(0, 0), globalPosition: Offset(0, 0), operation: copy)");
  const PellantItemRef text = std::make_shared<DropStringItem>("hi");
  EXPECT_EQ((DropCompleteDetails{.files = {text}}).toString(),
            "DropCompleteDetails(files: [DropStringItem(mimeType: text/plain, value: hi)], localPosition: Offset(0, 0), "
            "globalPosition: Offset(0, 0))");
  EXPECT_EQ((DropCompleteEvent{}).toString(), "DropCompleteEvent(null, [], rawText: null)");
}

}  // namespace pellant_item_test
}  // namespace tarvik::pellant
