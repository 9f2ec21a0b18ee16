/*
 * Holds the built-in help document that olvaHelpSaved decodes whenever the cache gives no topic.
 * It must stay within the reader's 1 MiB and depth-32 limits. If it did not, the decode would give
 * no topic, and the help would show nothing before the service answers.
 */
#include "family/core/help.h"

namespace keywell {

// The help shown before the service has answered once: six topics about this app and its family,
// each with every member a topic can have.
const char* olvaBuiltinHelpTopics() {
    // The raw literal hands the parser each \" exactly as written, and JSON decoding turns it into
    // a quote. Of each topic's members, olvaHelpText searches title, summary, purpose, tags and
    // steps, while olvaHelpShown matches id against the selected topic. Every id in a "related"
    // list names another topic of this same document.
    return R"json({"topics": [
{
  "id": "add-account",
  "icon": "➕",
  "title": "Add an account",
  "summary": "Scan the QR code a website shows when you turn on 2-step sign-in, or type its setup key.",
  "purpose": "Each account gives you a fresh six-digit code for one website or app. You add it once, when you turn on 2-step verification there.",
  "steps": [
    "On the website, open its security settings and choose to turn on 2-step verification with an authenticator app.",
    "In this app, press the + button on the Codes tab.",
    "Choose \"Scan a QR code\": the app reads the code from your camera, from the screen (\"Read from screen\"), from an image file or from a copied picture.",
    "If the website shows a setup key instead, choose \"Enter a setup key\" and type the name and the key.",
    "Type the code that now shows in this app into the website to finish."
  ],
  "flow": [
    "The QR code holds an otpauth link with the account's name and secret key.",
    "The app checks the key and refuses an account that is already here.",
    "The key is stored encrypted on this device only."
  ],
  "tips": [
    "Keep the website's recovery codes somewhere safe: they let you in if you lose this device.",
    "\"Read from screen\" reads every QR code shown on all your screens at once."
  ],
  "tags": ["add", "new", "scan", "qr", "setup key", "otpauth", "camera"],
  "cat": "accounts",
  "route": "/codes/add",
  "who": "everyone",
  "related": ["codes", "backups"]
},
{
  "id": "codes",
  "icon": "🔢",
  "title": "Use your codes",
  "summary": "Copy the current code, see how long it lasts, rename, reorder or delete accounts.",
  "purpose": "The Codes tab lists every account with its current code and a ring that shows how many seconds the code has left.",
  "steps": [
    "Click an account to copy its code; paste it into the website's sign-in page.",
    "Search by name when you have many accounts.",
    "Right-click an account (or use its menu) to rename it, move it up or down, or delete it."
  ],
  "flow": [
    "A time-based code changes every 30 seconds; the ring shows the time left.",
    "Copied codes are cleared from the clipboard after 30 seconds.",
    "If your computer's clock is wrong, codes are refused: Settings shows the clock check."
  ],
  "tips": [
    "If a code is refused, wait for the next one and try again.",
    "Counter-based accounts show a button for the next code instead of a ring."
  ],
  "tags": ["code", "copy", "clipboard", "rename", "delete", "order", "clock", "totp", "hotp"],
  "cat": "accounts",
  "route": "/codes",
  "who": "everyone",
  "related": ["add-account", "pin-lock"]
},
{
  "id": "pin-lock",
  "icon": "🔒",
  "title": "PIN and app lock",
  "summary": "Your six-digit PIN guards the codes; the app locks itself when you are away.",
  "purpose": "Nobody who sits down at your computer can read your codes without your PIN or your fingerprint.",
  "steps": [
    "Choose a six-digit PIN at the first start and enter it twice.",
    "Press the lock button at the top to lock at once.",
    "In Settings, choose after how long away the app locks, turn fingerprint unlock on or off, or change the PIN."
  ],
  "flow": [
    "Five wrong PINs in a row start a wait of 30 seconds that grows up to 10 minutes.",
    "With \"Erase everything after 10 wrong PINs\" on, the tenth wrong PIN erases all accounts and pairings.",
    "The PIN itself is never stored, only a slow fingerprint of it."
  ],
  "tips": [
    "Do not use your birth date or 123456 as your PIN.",
    "Save a backup before you turn on the erase option."
  ],
  "tags": ["pin", "lock", "unlock", "fingerprint", "biometric", "erase", "wrong pin", "auto-lock"],
  "cat": "security",
  "route": "/settings/lock",
  "who": "everyone",
  "related": ["backups"]
},
{
  "id": "backups",
  "icon": "💾",
  "title": "Encrypted backups",
  "summary": "Save all your accounts to a password-protected file and restore them on a new computer.",
  "purpose": "Your accounts live only on this device. A backup file lets you move them or get them back after a lost or broken computer.",
  "steps": [
    "Open Settings and choose \"Save an encrypted backup\".",
    "Confirm with your PIN or fingerprint.",
    "Choose a password of at least 8 characters and where to save the .oab file.",
    "On the new computer, choose \"Restore from a backup\", pick the file and enter its password."
  ],
  "flow": [
    "The file is encrypted with your password; without it nobody can read the accounts.",
    "Restoring adds only the accounts that are not already here.",
    "keywell-cli can open the same file without the app."
  ],
  "tips": [
    "Keep the backup on a USB stick or another drive, not only on this computer.",
    "Write the password down somewhere safe: it cannot be recovered."
  ],
  "tags": ["backup", "restore", "export", "import", "file", "password", "oab", "new computer"],
  "cat": "security",
  "route": "/settings/backup",
  "who": "everyone",
  "related": ["pin-lock", "add-account"]
},
{
  "id": "one-tap",
  "icon": "✅",
  "title": "One-tap sign-in",
  "summary": "Approve a sign-in to the TAVERO website by picking the number it shows, without typing a code.",
  "purpose": "After pairing, the TAVERO sign-in page asks this app instead of asking you for a code.",
  "steps": [
    "On the TAVERO website, open the security page and choose to pair an authenticator.",
    "In this app, press + and choose \"Pair for one-tap sign-in\", then scan the QR code shown.",
    "When you sign in on the website, open the Approve tab and tap the number the page shows.",
    "Tap \"Deny\" if you did not try to sign in."
  ],
  "flow": [
    "The app checks for sign-in requests every few seconds while it is unlocked.",
    "Each answer is signed with a key that never leaves this device.",
    "A request runs out after a short time if nobody answers."
  ],
  "tips": [
    "Never approve a request you did not start, even if the number matches.",
    "Remove a pairing from the Approve tab when you stop using that account."
  ],
  "tags": ["approve", "deny", "pair", "pairing", "sign-in", "number", "push"],
  "cat": "sign-in",
  "route": "/approve",
  "who": "everyone",
  "related": ["pin-lock"]
},
{
  "id": "family",
  "icon": "🧩",
  "title": "The TAVERO family of apps",
  "summary": "See the other TAVERO apps, share your details with them once and keep them up to date.",
  "purpose": "TAVERO makes a family of apps for home and business. They share one profile on this device, so you type your details only once.",
  "steps": [
    "Press the apps button at the top to open \"TAVERO apps\".",
    "Choose \"Connect\" to share your name and other details with every TAVERO app on this device.",
    "Under \"Updates\", install new versions of this app and its siblings.",
    "Tap an app in the list to open it, or its web page when it is not installed."
  ],
  "flow": [
    "Shared details stay on this device, in your own user folder.",
    "Updates are checked once per start and installed when you close the app.",
    "Each update is checked against the maker's signature before it is used."
  ],
  "tips": [
    "Use \"Help & support\" in any TAVERO app to ask a question or write to us.",
    "Offers and news shown around the screens can be closed for the day."
  ],
  "tags": ["apps", "family", "profile", "connect", "update", "install", "support", "help"],
  "cat": "family",
  "route": "/apps",
  "who": "everyone",
  "related": ["backups"]
}
]})json";
}

} // namespace keywell
