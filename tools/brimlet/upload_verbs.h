#pragma once
// Script verbs that follow the uploads of files sent as links.

namespace brimlet {

// Registers "wait upload" and "print uploads".
void registerUploadVerbs();

}  // namespace brimlet
