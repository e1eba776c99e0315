import QtWebEngine

// The profile of every web player of the run: off the record (no storage name), cache and cookies in
// memory only, so the page leaves nothing behind.
WebEngineProfile {
    offTheRecord: true
    httpCacheType: WebEngineProfile.MemoryHttpCache
    persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
    spellCheckEnabled: false
}
