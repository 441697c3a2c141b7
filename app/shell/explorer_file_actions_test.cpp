#include "app/shell/explorer_file_actions.hpp"

#include "app/search/tree_order_store.hpp"
#include "app/shell/explorer_loads.hpp"
#include "app/shell/explorer_tree.hpp"
#include "app/workspace/human_edit_writer.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "app/workspace/workspace_scanner.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <fstream>

namespace tarvik {
namespace {

using views::TarvikNodeKind;
using views::TarvikTreeNode;
using views::TarvikTreePlacement;

TarvikTreeNode folderNode(std::string path) { return {.path = std::move(path), .kind = TarvikNodeKind::directory}; }
TarvikTreeNode fileNode(std::string path) { return {.path = std::move(path), .kind = TarvikNodeKind::file}; }

/// A dropped file whose bytes arrive only when the test says so.
class SlowItem final : public pellant::PellantItem {
 public:
  SlowItem(std::string name, platform::CancelSignal& release, platform::CancelSignal& reading)
      : PellantItem(Fields{.path = "/nowhere/" + name, .name = name}), release_(release), reading_(reading) {}
  awaitable<pellant::Bytes> readAsBytes() const override {
    reading_.cancel();
    co_await release_.wait();
    co_return pellant::Bytes{'x'};
  }

 private:
  platform::CancelSignal& release_;
  platform::CancelSignal& reading_;
};

/// The explorer of a real folder: its scanner, manual order and writer, and an outline
/// loaded from disk.
class ExplorerFileActionsTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    outside = base / "outside";
    std::filesystem::create_directories(outside);
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), base / "preferences.json");
    writer = std::make_unique<HumanEditWriter>(root);
  }
  void TearDown() override {
    actions.reset();
    explorerTree.reset();
    loads.reset();
    writer.reset();
    preferences.reset();
    TempWorkspace::TearDown();
  }

  /// Opens the explorer over the folder as it is now.
  void openExplorer() {
    loads = std::make_unique<ExplorerLoads>(loop.executor(), clock);
    explorerTree = std::make_unique<ExplorerTree>(ExplorerTree::Options{.loads = loads.get(), .rebuilt = [this] { ++rebuilds; }});
    explorerTree->setScanner(std::make_shared<WorkspaceScanner>(root));
    explorerTree->setOrderStore(std::shared_ptr<TreeOrderStore>(run(TreeOrderStore::open(*preferences, root))));
    run(explorerTree->loadTreeRoot());
    actions = std::make_unique<ExplorerFileActions>(ExplorerFileActions::Options{
        .folder = root,
        .tree = explorerTree.get(),
        .loads = loads.get(),
        .writer = [this] { return writer.get(); },
        .pickFiles = [this](std::filesystem::path start) -> awaitable<std::vector<pellant::PlatformPickedFileData>> {
          dialogStarts.push_back(start);
          if (dialogFails) throw std::runtime_error("no portal");
          co_return picked;
        },
    });
  }
  void expand(const std::string& path) {
    const auto children = run(explorerTree->loadTreeChildren(path));
    ASSERT_TRUE(explorerTree->outline()->expand(path, children)) << path;
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& row : explorerTree->outline()->rowsView()) out.push_back(std::string(row.depth * 2, ' ') + row.node.path);
    return out;
  }
  std::vector<std::string> storedOrder(const std::string& folder) const {
    for (const auto& [key, paths] : explorerTree->orderStore()->orders()) {
      if (key == folder) return paths;
    }
    return {};
  }
  std::string outsideFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(outside / name, std::ios::binary) << bytes;
    return (outside / name).string();
  }
  std::pair<std::optional<std::string>, bool> notice() const { return {loads->notice(), loads->noticeIsError()}; }
  /// Drops one file into lib whose bytes wait for `release`.
  awaitable<void> dropSlowly(platform::CancelSignal& release, platform::CancelSignal& reading,
                             platform::CancelSignal& done) {
    std::vector<pellant::PellantItemRef> items{std::make_shared<SlowItem>("slow.txt", release, reading)};
    TarvikTreePlacement placement{.node = folderNode("lib"), .parent = folderNode("lib")};
    co_await actions->addFiles(std::move(items), std::move(placement));
    done.cancel();
  }

  platform::FakeClock clock{loop.context()};
  std::filesystem::path outside;
  std::unique_ptr<platform::PreferencesStore> preferences;
  std::unique_ptr<HumanEditWriter> writer;
  std::unique_ptr<ExplorerLoads> loads;
  std::unique_ptr<ExplorerTree> explorerTree;
  std::unique_ptr<ExplorerFileActions> actions;
  std::vector<pellant::PlatformPickedFileData> picked;
  std::vector<std::filesystem::path> dialogStarts;
  bool dialogFails = false;
  int rebuilds = 0;
};

TEST_F(ExplorerFileActionsTest, DroppedFilesAreImportedOneByOneAndATakenNameFailsAlone) {
  put("assets/logo.png", "old logo");
  put("assets/zeta.png", "z");
  put("main.dart", "m");
  openExplorer();
  const std::vector<pellant::PellantItemRef> items{
      pellant::PellantItem::fileSystem(outsideFile("new.png", "new")),
      pellant::PellantItem::fileSystem(outsideFile("logo.png", "dropped logo")),
      pellant::PellantItem::fileSystem((outside / "gone.png").string()),
  };
  run(actions->addFiles(items, {.node = folderNode("assets"), .parent = folderNode("assets")}));

  EXPECT_EQ(get("assets/new.png"), "new");
  EXPECT_EQ(get("assets/logo.png"), "old logo");
  EXPECT_FALSE(exists("assets/gone.png"));
  // The receiving folder is opened in the rebuilt tree, the new file first in its order.
  EXPECT_EQ(rows(), (std::vector<std::string>{"assets", "  assets/new.png", "  assets/logo.png", "  assets/zeta.png",
                                              "main.dart"}));
  EXPECT_EQ(storedOrder("assets"), (std::vector<std::string>{"assets/new.png", "assets/logo.png", "assets/zeta.png"}));
  // The first failure is shown with the writer's own words for it.
  ASSERT_TRUE(loads->notice());
  EXPECT_TRUE(loads->notice()->starts_with("1개 추가, 2개 실패 — logo.png: ")) << *loads->notice();
  EXPECT_TRUE(loads->noticeIsError());
  EXPECT_FALSE(explorerTree->fileActionBusy());

  // All added, into the root.
  run(actions->addFiles({pellant::PellantItem::fileSystem(outsideFile("b.txt", "b"))},
                        {.node = fileNode("main.dart"), .parent = folderNode(""), .position = CoreTreeDropPosition::after}));
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("워크스페이스에 1개 파일 추가됨"), false));
  EXPECT_EQ(storedOrder(""), (std::vector<std::string>{"assets", "main.dart", "b.txt"}));

  // A drop that does not land on a folder changes nothing.
  run(actions->addFiles(items, {.node = fileNode("main.dart"), .parent = fileNode("main.dart")}));
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("이 폴더에는 파일을 추가할 수 없습니다"), true));
}

TEST_F(ExplorerFileActionsTest, WithoutAnOrderStoreFilesAreAddedButPlacingIsRefused) {
  put("lib/a.txt", "a");
  openExplorer();
  explorerTree->setOrderStore(nullptr);
  run(actions->addFiles({pellant::PellantItem::fileSystem(outsideFile("b.txt", "b"))},
                        {.node = folderNode("lib"), .parent = folderNode("lib")}));
  EXPECT_EQ(get("lib/b.txt"), "b");
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("1개 추가, 1개 실패 — 파일 순서를 저장하지 못했습니다"), true));

  run(actions->renameTreeNode(fileNode("lib/b.txt"), "c.txt"));
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("b.txt → c.txt 이름 바뀜"), false));

  const TarvikTreePlacement placement{.node = folderNode(""), .parent = folderNode("")};
  EXPECT_FALSE(actions->canPlaceNode(fileNode("lib/a.txt"), placement));
  run(actions->placeTreeNode(fileNode("lib/a.txt"), placement));
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("파일 순서를 저장할 수 없습니다"), true));
  EXPECT_TRUE(exists("lib/a.txt"));
}

TEST_F(ExplorerFileActionsTest, AFolderDraggedIntoItsOwnSubtreeIsRefusedByTheWriter) {
  put("src/a/x.txt", "x");
  openExplorer();
  expand("src");
  const auto before = tree();
  const TarvikTreePlacement placement{.node = folderNode("src/a"), .parent = folderNode("src/a")};
  ASSERT_TRUE(actions->canPlaceNode(folderNode("src"), placement));
  run(actions->placeTreeNode(folderNode("src"), placement));
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("이동하지 못했습니다: 폴더를 자기 하위로 옮길 수 없습니다"), true));
  EXPECT_EQ(tree(), before);
  EXPECT_TRUE(explorerTree->orderStore()->orders().empty());
  EXPECT_FALSE(explorerTree->fileActionBusy());
}

TEST_F(ExplorerFileActionsTest, PlacementsAreCheckedAgainstTheTreeAndItsFolders) {
  put("lib/a.txt", "a");
  put("lib/b.txt", "b");
  put("top.txt", "t");
  openExplorer();
  const auto lib = folderNode("lib");
  const auto a = fileNode("lib/a.txt");
  const struct {
    TarvikTreeNode node;
    TarvikTreePlacement placement;
    bool allowed;
  } cases[] = {
      {fileNode("top.txt"), {.node = a, .parent = lib, .position = CoreTreeDropPosition::before}, true},
      {fileNode("top.txt"), {.node = lib, .parent = lib, .position = CoreTreeDropPosition::inside}, true},
      {a, {.node = a, .parent = lib, .position = CoreTreeDropPosition::after}, false},
      {folderNode(""), {.node = lib, .parent = lib}, false},
      {{.path = "lib/(읽을 수 없음)", .kind = TarvikNodeKind::unreadable}, {.node = lib, .parent = lib}, false},
      {fileNode("top.txt"), {.node = a, .parent = a}, false},
      // The target is not in the receiving folder.
      {fileNode("top.txt"), {.node = a, .parent = folderNode(""), .position = CoreTreeDropPosition::after}, false},
      {fileNode("top.txt"), {.node = a, .parent = lib, .position = CoreTreeDropPosition::inside}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(actions->canPlaceNode(c.node, c.placement), c.allowed) << c.node.path;

  // A row the tree no longer has is refused without touching the disk.
  std::filesystem::remove(root / "top.txt");
  run(actions->placeTreeNode(fileNode("top.txt"), cases[0].placement));
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("파일 목록이 변경됐습니다. 다시 시도해 주세요"), true));
  EXPECT_TRUE(explorerTree->orderStore()->orders().empty());
}

TEST_F(ExplorerFileActionsTest, ARowDraggedWithinItsFolderIsOnlyReordered) {
  put("lib/a.txt", "a");
  put("lib/b.txt", "b");
  put("lib/c.txt", "c");
  openExplorer();
  expand("lib");
  explorerTree->setSelectedPath("lib/c.txt");
  const auto before = tree();
  run(actions->placeTreeNode(fileNode("lib/c.txt"),
                             {.node = fileNode("lib/a.txt"), .parent = folderNode("lib"), .position = CoreTreeDropPosition::before}));
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("c.txt → lib 순서 변경됨"), false));
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(rows(), (std::vector<std::string>{"lib", "  lib/c.txt", "  lib/a.txt", "  lib/b.txt"}));
  EXPECT_EQ(explorerTree->selectedPath(), "lib/c.txt");

  // Moved into another folder: first there, and gone from the old folder's order.
  put("docs/readme.md", "r");
  run(actions->placeTreeNode(fileNode("lib/b.txt"),
                             {.node = folderNode("docs"), .parent = folderNode("docs"), .position = CoreTreeDropPosition::inside}));
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("b.txt → docs 이동됨"), false));
  EXPECT_EQ(get("docs/b.txt"), "b");
  EXPECT_FALSE(exists("lib/b.txt"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"docs", "  docs/b.txt", "  docs/readme.md", "lib", "  lib/c.txt",
                                              "  lib/a.txt"}));
  EXPECT_EQ(storedOrder("lib"), (std::vector<std::string>{"lib/c.txt", "lib/a.txt"}));
}

TEST_F(ExplorerFileActionsTest, ARenamedFolderTakesItsSelectionAndOpenFoldersAlong) {
  put("src/a/b.txt", "b");
  put("src/z.txt", "z");
  put("srcx/a.txt", "a");
  openExplorer();
  expand("src");
  expand("src/a");
  expand("srcx");
  explorerTree->setSelectedPath("src/a/b.txt");
  // A stored order below the folder goes with it.
  run(actions->placeTreeNode(fileNode("src/z.txt"),
                             {.node = folderNode("src/a"), .parent = folderNode("src"), .position = CoreTreeDropPosition::before}));
  ASSERT_EQ(storedOrder("src"), (std::vector<std::string>{"src/z.txt", "src/a"}));

  run(actions->renameTreeNode(folderNode("src"), "lib"));
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("src → lib 이름 바뀜"), false));
  EXPECT_EQ(get("lib/a/b.txt"), "b");
  EXPECT_EQ(rows(), (std::vector<std::string>{"lib", "  lib/z.txt", "  lib/a", "    lib/a/b.txt", "srcx", "  srcx/a.txt"}));
  EXPECT_EQ(explorerTree->selectedPath(), "lib/a/b.txt");
  EXPECT_EQ(storedOrder("lib"), (std::vector<std::string>{"lib/z.txt", "lib/a"}));

  // A refused rename keeps everything.
  run(actions->renameTreeNode(folderNode("lib"), "srcx"));
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("이름을 바꾸지 못했습니다: 같은 이름의 파일이나 폴더가 이미 있습니다"), true));
  EXPECT_TRUE(exists("lib/a/b.txt"));
  EXPECT_EQ(explorerTree->selectedPath(), "lib/a/b.txt");
}

TEST_F(ExplorerFileActionsTest, ChosenFilesAreNamedAfterTheLastSlashAndLandAfterTheSelectedFile) {
  put("lib/a.txt", "a");
  put("lib/b.txt", "b");
  openExplorer();
  expand("lib");
  explorerTree->setSelectedPath("lib/a.txt");
  picked = {{.path = outsideFile("pic.png", "png"), .name = "ignored", .mimeType = "image/png"},
            {.path = outsideFile("odd\\name.txt", "odd")}};
  run(actions->pickExplorerFiles());
  EXPECT_EQ(dialogStarts, std::vector<std::filesystem::path>{root / "lib"});
  EXPECT_EQ(get("lib/pic.png"), "png");
  EXPECT_EQ(get("lib/odd\\name.txt"), "odd");
  EXPECT_EQ(storedOrder("lib"), (std::vector<std::string>{"lib/a.txt", "lib/pic.png", "lib/odd\\name.txt", "lib/b.txt"}));
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("lib에 2개 파일 추가됨"), false));

  // Nothing selected: the folder root; a dialog that cannot open says so.
  explorerTree->setSelectedPath(std::nullopt);
  dialogFails = true;
  run(actions->pickExplorerFiles());
  EXPECT_EQ(dialogStarts.back(), root);
  EXPECT_EQ(notice(), std::pair(std::optional<std::string>("파일 선택기를 열지 못했습니다"), true));

  for (const auto& [path, name] : {std::pair{"/home/u/pic.png", "pic.png"}, {"C:\\a\\b.png", "C:\\a\\b.png"}, {"x", "x"}}) {
    EXPECT_EQ(pickedFileName(path), name);
  }
}

TEST_F(ExplorerFileActionsTest, WhileAnActionRunsOthersDoNothing) {
  put("lib/a.txt", "a");
  openExplorer();
  platform::CancelSignal release;
  platform::CancelSignal reading;
  platform::CancelSignal done;
  loop.spawn(dropSlowly(release, reading, done));
  run(reading.wait());
  ASSERT_TRUE(explorerTree->fileActionBusy());
  run(actions->renameTreeNode(fileNode("lib/a.txt"), "b.txt"));
  EXPECT_TRUE(exists("lib/a.txt"));
  EXPECT_FALSE(actions->canPlaceNode(fileNode("lib/a.txt"), {.node = folderNode(""), .parent = folderNode("")}));
  release.cancel();
  run(done.wait());
  EXPECT_FALSE(explorerTree->fileActionBusy());
  EXPECT_EQ(get("lib/slow.txt"), "x");
}

TEST_F(ExplorerFileActionsTest, AnActionWhoseExplorerWentAwayTouchesNothingMore) {
  put("lib/a.txt", "a");
  openExplorer();
  platform::CancelSignal release;
  platform::CancelSignal reading;
  platform::CancelSignal done;
  loop.spawn(dropSlowly(release, reading, done));
  run(reading.wait());
  actions.reset();
  release.cancel();
  run(done.wait());
  EXPECT_FALSE(exists("lib/slow.txt"));
  EXPECT_EQ(loads->notice(), std::nullopt);
}

}  // namespace
}  // namespace tarvik
