#include "app/design/core/color/palette_tables.hpp"

namespace tarvik::detail {

const std::array<std::array<std::uint32_t, 9>, 13>& categoryTones() {
  static constexpr std::array<std::array<std::uint32_t, 9>, 13> rows{{
      //                       red         orange      yellow      green       blue        purple      pink        brown       gray
      /* lightFill          */ {0xFF'E35B57, 0xFF'D86810, 0xFF'B07E21, 0xFF'129C4A, 0xFF'3488EC, 0xFF'9E70E3, 0xFF'D75C9D, 0xFF'B5795E, 0xFF'7E848A},
      /* lightContainer     */ {0xFF'FEDEDA, 0xFF'FEDFCE, 0xFF'F5E4C7, 0xFF'D3EFD9, 0xFF'D7E8FE, 0xFF'EAE1FE, 0xFF'FDDBEA, 0xFF'F4E2DA, 0xFF'E4E6E7},
      /* lightOnContainer   */ {0xFF'822B2A, 0xFF'773A08, 0xFF'644708, 0xFF'0B5D2E, 0xFF'154D8C, 0xFF'583A84, 0xFF'7A2B56, 0xFF'6D402C, 0xFF'3C4249},
      /* darkFill           */ {0xFF'BC4945, 0xFF'B2540B, 0xFF'93670B, 0xFF'0D803B, 0xFF'266FC4, 0xFF'825BBD, 0xFF'B34981, 0xFF'96634C, 0xFF'676D74},
      /* darkContainer      */ {0xFF'44211E, 0xFF'422410, 0xFF'3B2906, 0xFF'14341F, 0xFF'192D47, 0xFF'312644, 0xFF'412030, 0xFF'392820, 0xFF'2C2F33},
      /* darkOnContainer    */ {0xFF'FDA19A, 0xFF'FDA573, 0xFF'F5AF20, 0xFF'66DA85, 0xFF'92C1FD, 0xFF'C9ADFD, 0xFF'FD99CA, 0xFF'EFAC8D, 0xFF'C4C7CB},
      /* darkOutline        */ {0xFF'753935, 0xFF'713E1C, 0xFF'644708, 0xFF'225A35, 0xFF'2B4E7A, 0xFF'544174, 0xFF'6F3854, 0xFF'624539, 0xFF'4B4F54},
      /* hcLightFill        */ {0xFF'A12F2F, 0xFF'8F4207, 0xFF'765107, 0xFF'08662E, 0xFF'0757A9, 0xFF'6B43A3, 0xFF'973069, 0xFF'804B33, 0xFF'54595F},
      /* hcLightOnContainer */ {0xFF'832C2A, 0xFF'793705, 0xFF'634405, 0xFF'065726, 0xFF'124A8A, 0xFF'583A84, 0xFF'7A2B56, 0xFF'69402E, 0xFF'464A4F},
      /* hcDarkFill         */ {0xFF'FEB1AA, 0xFF'FDB48B, 0xFF'FBB841, 0xFF'70DA8A, 0xFF'9CC7FD, 0xFF'D0B9FD, 0xFF'FEACD2, 0xFF'F4B79C, 0xFF'BFC5CC},
      /* hcDarkContainer    */ {0xFF'361715, 0xFF'341A09, 0xFF'2F1E01, 0xFF'0D2814, 0xFF'102239, 0xFF'251C36, 0xFF'331725, 0xFF'2C1E18, 0xFF'1F2226},
      /* hcDarkOnContainer  */ {0xFF'F1A79F, 0xFF'EDAC88, 0xFF'DDB67A, 0xFF'97D1A1, 0xFF'97C1F7, 0xFF'C6B1F0, 0xFF'EAA5C5, 0xFF'D8B4A3, 0xFF'C4C7CB},
      /* hcDarkOutline      */ {0xFF'D25C57, 0xFF'C96621, 0xFF'A87820, 0xFF'23944A, 0xFF'3B83D9, 0xFF'946ED2, 0xFF'C75C92, 0xFF'AB745A, 0xFF'7D8288},
  }};
  return rows;
}

const std::array<std::array<std::uint32_t, 2>, 3>& syntaxTones() {
  static constexpr std::array<std::array<std::uint32_t, 2>, 3> rows{{
      //           light         dark
      /* purple */ {0xFF'8956A9, 0xFF'C792EA},
      /* yellow */ {0xFF'8C650A, 0xFF'FFCB6B},
      /* lime   */ {0xFF'567516, 0xFF'C3E88D},
  }};
  return rows;
}

}  // namespace tarvik::detail
