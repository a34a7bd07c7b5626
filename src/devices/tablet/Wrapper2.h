#pragma once
// Owner of the Wintab packets of a Wintab capture.
namespace pvpad {

class TWrapper2 {
 public:
  TWrapper2() = default;
  TWrapper2(const TWrapper2&) = delete;
  TWrapper2& operator=(const TWrapper2&) = delete;
};

}  // namespace pvpad
