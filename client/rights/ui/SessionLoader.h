#pragma once

// Makes the login load, for the session, the structure model into
// CurrentStructure and the custom structures into CurrentCustomStructure.
void InstallSessionLoader();

// Makes the main window's reminder to change the default password open the
// password change.
void InstallPasswordChange();

// Makes the main window refuse system administration to a user who is
// neither the system user nor granted one of its functions.
void InstallCommandGuard();
