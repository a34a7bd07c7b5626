#pragma once
// TLinkLabelD6: a label that opens a link. Its colours are COLORREF
// 0x00BBGGRR ($FF0000 is blue); the control draws it underlined with the
// hand cursor (platform::ControlKind::LinkLabel).
#include <cstdint>
#include <string>

#include "platform/Form.h"

namespace pvpad {

class TLinkLabelD6 {
 public:
  static constexpr uint32_t kBlue = 0x00FF0000;
  static constexpr uint32_t kPurple = 0x00800080;

  // `control`: the link label's name in the form the label lives in.
  explicit TLinkLabelD6(std::string control);
  virtual ~TLinkLabelD6() = default;

  bool AutoColors() const { return FAutoColors; }
  void SetAutoColors(bool value);
  uint32_t ColorUnvisited() const { return FColorUnvisited; }
  void SetColorUnvisited(uint32_t value);
  uint32_t ColorVisited() const { return FColorVisited; }
  void SetColorVisited(uint32_t value);
  const std::string& HREF() const { return FHREF; }
  void SetHREF(std::string value) { FHREF = std::move(value); }
  bool Visited() const { return FVisited; }
  void SetVisited(bool value);

  // The font colour from the flags and colours.
  virtual void ChangeColors();
  uint32_t FontColor() const { return FFontColor; }

  // The form shows the label: its colour goes to the view (window thread).
  void Attach(platform::FormView* view);
  // A left click: the link opens (http and https only); Visited stays as it is.
  void Click();
  // The control's description at its place with its text and colour.
  platform::ControlSpec Spec(int x, int y, int width, int height, std::u16string text) const;

 private:
  std::string FControl;
  bool FAutoColors = true;
  std::string FHREF = "http://";
  bool FVisited = false;
  uint32_t FColorUnvisited = kBlue;
  uint32_t FColorVisited = kPurple;
  uint32_t FFontColor = kBlue;
  platform::FormView* FView = nullptr;
};

}  // namespace pvpad
