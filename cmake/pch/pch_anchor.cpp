// Anchors the precompiled header targets; nothing else lives here.
