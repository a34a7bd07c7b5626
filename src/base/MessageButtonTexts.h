#pragma once
// The message boxes' button texts in a language.
namespace pvpad {

// Hands the platform's message boxes their button texts in language `languageIndex`.
void ApplyMessageButtonTexts(int languageIndex);

}  // namespace pvpad
