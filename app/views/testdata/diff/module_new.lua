local M = {}

-- adds two numbers
function M.add(a, b)
  return a + b
  -- no overflow check
end

function M.f1() return 1 end
function M.f2() return 2 end
function M.f3() return 3 end
function M.f4() return 4 end
function M.f5() return 5 end
function M.f6() return 6 end
function M.f7() return 7 end
function M.f8() return 8 end
function M.f9() return 9 end
function M.f10() return 10 end
function M.f11() return 11 end
function M.f12() return 12 end
function M.f13() return 13 end
function M.f14() return 14 end
function M.f15() return 15 end
function M.f16() return 16 end
function M.f17() return 17 end
function M.f18() return 18 end
function M.f19() return 19 end
function M.f20() return 20 end

function M.mul(a, b)
  return a * b
end

return M -- module