#pragma once
// Script verbs that follow the cloud browser's downloads.

namespace brimlet {

// Registers "wait download" and "print downloads".
void registerDownloadVerbs();

}  // namespace brimlet
