// The bridge between the page and the desktop window: every operation is a message to
// the window's handler, answered with the JSON envelope {"ok", "result" | "error"}.
(function () {
  "use strict";
  function send(message) {
    return window.webkit.messageHandlers.kelvarinth.postMessage(JSON.stringify(message)).then(function (reply) {
      return JSON.parse(reply);
    });
  }
  function call(op, args) {
    return send({ kind: "call", op: op, args: args }).then(function (envelope) {
      return envelope.ok ? envelope.result : Promise.reject(envelope.error);
    });
  }
  var App = new Proxy({}, {
    get: function (_, op) {
      if (typeof op !== "string" || op === "then") return undefined;
      return function () { return call(op, Array.prototype.slice.call(arguments)); };
    },
  });
  // The window serves photos by address under its own origin; nothing to hold or release.
  function photo(id, size, version) {
    return Promise.resolve("/photos/" + encodeURIComponent(id) + "/" + encodeURIComponent(size) + "?v=" + encodeURIComponent(version));
  }
  function runtime(op) {
    return function () { return send({ kind: "runtime", op: op }).then(function () {}); };
  }
  window.kelvarinth = {
    main: { App: App },
    photos: { source: photo, release: function () {} },
    runtime: {
      WindowSetDarkTheme: runtime("WindowSetDarkTheme"),
      WindowSetLightTheme: runtime("WindowSetLightTheme"),
      WindowSetSystemDefaultTheme: runtime("WindowSetSystemDefaultTheme"),
      // Whether the system asks for dark colours; the window calls onSystemThemeChanged when that changes.
      WindowSystemPrefersDark: function () {
        return send({ kind: "runtime", op: "WindowSystemPrefersDark" }).then(function (envelope) { return envelope.result; });
      },
      WindowGuardClose: runtime("WindowGuardClose"),
      WindowAllowClose: runtime("WindowAllowClose"),
      WindowSetRightToLeft: runtime("WindowSetRightToLeft"),
      WindowSetLeftToRight: runtime("WindowSetLeftToRight"),
    },
  };
})();
