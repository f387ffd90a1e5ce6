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
  function runtime(op) {
    return function () { return post("/api/runtime", { op: op }).then(function () {}); };
  }
  window.kelvarinth = {
    main: { App: App },
    runtime: {
      WindowSetDarkTheme: runtime("WindowSetDarkTheme"),
      WindowSetLightTheme: runtime("WindowSetLightTheme"),
      WindowSetSystemDefaultTheme: runtime("WindowSetSystemDefaultTheme"),
    },
  };
})();
