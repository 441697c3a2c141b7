#include "app/contracts/document_buffer.hpp"
#include "app/contracts/document_use_cases.hpp"
#include "app/contracts/testing/contract_fakes.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/crypto/content_hash.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tarvik {
namespace {

const std::string kHashA = platform::contentHashOf("a").hex();
const std::string kHashB = platform::contentHashOf("b").hex();

TEST(DocumentBuffer, DirtyOnlyWhenEditedContentDiffersFromDisk) {
  const DocumentBuffer opened{"lib/main.dart", "main.dart", kHashA, std::nullopt, "dart"};
  EXPECT_FALSE(opened.isDirty());
  EXPECT_FALSE((DocumentBuffer{"new.dart", "new.dart", std::nullopt, std::nullopt, "dart"}.isDirty()));
  const auto typed = opened.copyWith({.contentHash = kHashB});
  EXPECT_TRUE(typed.isDirty());
  EXPECT_FALSE(typed.copyWith({.contentHash = kHashA}).isDirty());  // typed and undone
  EXPECT_FALSE(typed.copyWith({.diskHash = kHashB}).isDirty());     // saved
  // Edited content of a file that has no disk hash yet is dirty.
  EXPECT_TRUE((DocumentBuffer{"new.dart", "new.dart", std::nullopt, kHashA, "dart"}.isDirty()));
}

TEST(DocumentBuffer, CopyWithReplacesOnlyWhatIsGiven) {
  const DocumentBuffer buffer{"a.txt", "a.txt", kHashA, kHashB, "plaintext", DocumentExternalChange::none};
  EXPECT_EQ(buffer.copyWith(), buffer);
  EXPECT_EQ(std::hash<DocumentBuffer>{}(buffer.copyWith()), std::hash<DocumentBuffer>{}(buffer));
  const auto deleted = buffer.copyWith({.externalChange = DocumentExternalChange::deleted});
  EXPECT_EQ(deleted.externalChange, DocumentExternalChange::deleted);
  EXPECT_EQ(deleted.contentHash, kHashB);
  EXPECT_NE(deleted, buffer);
  EXPECT_EQ(deleted.toString(), "DocumentBuffer(a.txt, dirty: true, external: deleted)");
  std::ostringstream out;
  out << DocumentExternalChange::renamed;
  EXPECT_EQ(out.str(), "DocumentExternalChange.renamed");
}

TEST(DocumentBuffer, ImagePathsByLastExtension) {
  for (const auto& [path, image] : std::vector<std::pair<std::string, bool>>{
           {"photo.PNG", true}, {"a.b.webp", true}, {"x/y.JpEg", true}, {"icon.wbmp", true},
           {"archive.png.txt", false}, {"png", true}, {"dir.png/readme", false}, {"a.svg", false}}) {
    EXPECT_EQ(isEditorImagePath(path), image) << path;
  }
}

TEST(DocumentUseCases, ForwardToTheStoreUnchanged) {
  platform::EventLoop loop;
  testing::FakeHumanEditStore store;
  store.files["lib/a.dart"] = "void main() {}\n";
  store.files["bin.dat"] = std::string("\xff\xfe", 2);

  const OpenDocumentUseCase open(store);
  const ReloadDocumentUseCase reload(store);
  const SaveDocumentUseCase save(store);
  const auto read = loop.runUntilComplete(open.call("lib/a.dart"));
  ASSERT_TRUE(std::holds_alternative<DocumentRead>(read));
  EXPECT_EQ(std::get<DocumentRead>(read).diskHash, platform::contentHashOf("void main() {}\n").hex());
  EXPECT_EQ(loop.runUntilComplete(reload.call("missing.txt")),
            DocumentReadResult(DocumentReadFailed{DocumentReadRefusal::notFound, "missing.txt 가 없습니다"}));
  EXPECT_EQ(std::get<DocumentReadFailed>(loop.runUntilComplete(open.call("bin.dat"))).refusal,
            DocumentReadRefusal::notText);
  EXPECT_EQ(store.reads, (std::vector<std::string>{"lib/a.dart", "missing.txt", "bin.dat"}));

  const auto stale = loop.runUntilComplete(save.call("lib/a.dart", "changed", kHashA));
  EXPECT_EQ(std::get<HumanWriteFailed>(stale).refusal, HumanWriteRefusal::changedOnDisk);
  EXPECT_EQ(store.files["lib/a.dart"], "void main() {}\n");
  const auto saved = loop.runUntilComplete(save.call("lib/a.dart", "changed", std::get<DocumentRead>(read).diskHash));
  EXPECT_EQ(saved, HumanWriteResult(HumanWriteApplied{platform::contentHashOf("changed").hex()}));
  EXPECT_EQ(toString(saved), "HumanWriteApplied(" + platform::contentHashOf("changed").hex() + ")");
}

}  // namespace
}  // namespace tarvik
