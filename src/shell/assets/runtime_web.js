// The bridge between the page and kelvarinth-web: every operation is a POST of
// {"op", "args"} carrying the session's token. The token arrives once in the address's
// fragment, is kept for this tab only, and removed from the address bar.
(function () {
  "use strict";
  var KEY = "kelvarinth.token";
  var token = sessionStorage.getItem(KEY) || "";
  var match = /(?:^#|&)token=([0-9A-Za-z]+)/.exec(location.hash);
  if (match) {
    token = match[1];
    sessionStorage.setItem(KEY, token);
    history.replaceState(null, "", location.pathname + location.search);
  }
  function post(path, body) {
    return fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: "Bearer " + token },
      body: JSON.stringify(body),
    }).then(function (response) {
      if (!response.ok) return Promise.reject("request failed: " + response.status);
      return response.json();
    });
  }
  function call(op, args) {
    return post("/api/call", { op: op, args: args }).then(function (envelope) {
      return envelope.ok ? envelope.result : Promise.reject(envelope.error);
    });
  }
  var App = new Proxy({}, {
    get: function (_, op) {
      if (typeof op !== "string" || op === "then") return undefined;
      return function () { return call(op, Array.prototype.slice.call(arguments)); };
    },
  });
  // A photo needs the token like a call, and an <img> cannot send it: the display copy is
  // fetched with the header and shown from a blob: address, which the page releases when the
  // picture goes. The token never stands in an address or a cookie.
  function photo(id, size, version) {
    var address = "/photos/" + encodeURIComponent(id) + "/" + encodeURIComponent(size) + "?v=" + encodeURIComponent(version);
    return fetch(address, { headers: { Authorization: "Bearer " + token } })
      .then(function (response) {
        if (!response.ok) return Promise.reject("photo " + id + ": " + response.status);
        return response.blob();
      })
      .then(function (blob) { return URL.createObjectURL(blob); });
  }
  function releasePhoto(url) {
    if (typeof url === "string" && url.indexOf("blob:") === 0) URL.revokeObjectURL(url);
  }
  function runtime(op) {
    return function () { return post("/api/runtime", { op: op }).then(function () {}); };
  }
  window.kelvarinth = {
    main: { App: App },
    photos: { source: photo, release: releasePhoto },
    runtime: {
      WindowSetDarkTheme: runtime("WindowSetDarkTheme"),
      WindowSetLightTheme: runtime("WindowSetLightTheme"),
      WindowSetSystemDefaultTheme: runtime("WindowSetSystemDefaultTheme"),
    },
  };
})();
