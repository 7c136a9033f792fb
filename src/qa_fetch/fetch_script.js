// Runs at the start of every document in the top frame of the answer-fetch window, in a
// script world of its own: the site's scripts share the page's DOM with it but not its
// globals, so they cannot reach the progress channel or change these functions.
// It waits for the answer, takes it from the page's initial data or from the rendered
// page, and reports on two channels: the shell's progress handler (the whole entry) and the
// document title (the entry without its HTML), which the native watcher mirrors.
(function () {
  "use strict";
  if (window.top !== window) return;

  var HANDLER = "vantleFetchProgress";
  var EVENT = "zhihu-fetch-progress";
  var TITLE_PREFIX = "ZHFETCH|";
  var POLL_MS = 500;
  var WAITING_EVERY = 6;
  var MAX_POLLS = 60;
  var RISK_WORDS = ["系统监测", "安全验证", "unhuman", "异常流量"];

  // Cut to n UTF-16 units without splitting a surrogate pair.
  function cut(text, n) {
    var s = typeof text === "string" ? text : "";
    if (s.length <= n) return s;
    var end = n;
    var c = s.charCodeAt(end - 1);
    if (c >= 0xd800 && c <= 0xdbff) end--;
    return s.slice(0, end);
  }

  function visibleText(el) {
    return el ? String(el.innerText || el.textContent || "").trim() : "";
  }

  function send(entry) {
    var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[HANDLER];
    var sent = handler.postMessage({ event: EVENT, payload: encodeURIComponent(JSON.stringify(entry)) });
    if (sent && typeof sent.catch === "function") sent.catch(function () {});
  }

  function setTitle(entry) {
    var brief = {};
    for (var key in entry) if (key !== "contentHtml") brief[key] = entry[key];
    document.title = TITLE_PREFIX + encodeURIComponent(JSON.stringify(brief));
  }

  // Every entry: its stage, the time, the page it comes from, then the stage's fields.
  function report(stage, fields) {
    var entry = { stage: stage, t: Date.now() };
    for (var key in fields) entry[key] = fields[key];
    entry.href = location.href;
    try {
      send(entry);
    } catch (e) {
      // The title channel still carries it.
    }
    try {
      setTitle(entry);
    } catch (e) {
      // Nothing more to do.
    }
  }

  function pathAnswerId() {
    var m = /answer\/(\d+)/.exec(location.pathname);
    return m ? m[1] : null;
  }

  function fromInitialData() {
    var el = document.getElementById("js-initialData");
    if (!el) return null;
    var data;
    try {
      data = JSON.parse(el.textContent || "");
    } catch (e) {
      return null;
    }
    var state = data && data.initialState;
    var answers = state && state.entities && state.entities.answers;
    if (!answers || typeof answers !== "object") return null;
    var id = pathAnswerId();
    var answer = null;
    if (id !== null && Object.prototype.hasOwnProperty.call(answers, id)) {
      answer = answers[id];
    } else {
      var ids = Object.keys(answers);
      answer = ids.length > 0 ? answers[ids[0]] : null;
    }
    if (!answer || typeof answer.content !== "string" || answer.content === "") return null;
    return {
      source: "initialData",
      title: answer.question && typeof answer.question.title === "string" ? answer.question.title : "",
      author: answer.author && typeof answer.author.name === "string" ? answer.author.name : "",
      voteup: answer.voteupCount,
      html: answer.content,
    };
  }

  function fromPage() {
    var el = document.querySelector(
      ".AnswerCard .RichContent-inner, .QuestionAnswer-content .RichContent-inner, .RichContent-inner",
    );
    if (!el || el.innerHTML.trim() === "") return null;
    var title = visibleText(document.querySelector(".QuestionHeader-title"));
    if (!title) {
      var og = document.querySelector('meta[property="og:title"]');
      title = og ? og.getAttribute("content") || "" : "";
    }
    return {
      source: "dom",
      title: title,
      author: visibleText(document.querySelector(".AnswerCard .AuthorInfo-name, .AuthorInfo-name")),
      html: el.innerHTML,
    };
  }

  // In a document of its own, which loads no image and runs nothing: lazy images get their
  // real address, and the copies the site keeps in noscript go.
  function normalise(html) {
    var box = document.implementation.createHTMLDocument("").createElement("div");
    box.innerHTML = html;
    var images = box.querySelectorAll("img");
    for (var i = 0; i < images.length; i++) {
      var img = images[i];
      var real =
        img.getAttribute("data-actualsrc") || img.getAttribute("data-original") || img.getAttribute("data-src");
      var src = img.getAttribute("src") || "";
      if (real && (src === "" || src.indexOf("data:") === 0)) img.setAttribute("src", real);
      img.removeAttribute("data-actualsrc");
      img.removeAttribute("data-original");
      img.removeAttribute("data-src");
    }
    var hidden = box.querySelectorAll("noscript");
    for (var j = 0; j < hidden.length; j++) hidden[j].remove();
    return { html: box.innerHTML, chars: (box.textContent || "").trim().length };
  }

  function wallHint() {
    if (document.getElementById("zh-zse-ck")) return "zse-ck-challenge";
    var head = visibleText(document.body).slice(0, 200);
    for (var i = 0; i < RISK_WORDS.length; i++) if (head.indexOf(RISK_WORDS[i]) >= 0) return "risk-wall";
    if (document.querySelector(".signFlowModal, .Login-content")) return "login-wall";
    return null;
  }

  report("init", { hostname: location.hostname });
  var polls = 0;
  var timer = setInterval(function () {
    polls++;
    var found = null;
    try {
      found = fromInitialData() || fromPage();
    } catch (e) {
      found = null;
    }
    if (found && found.html) {
      clearInterval(timer);
      var content = normalise(found.html);
      var fields = { source: found.source, title: cut(found.title, 200), author: found.author };
      if (found.source === "initialData") fields.voteup = found.voteup;
      fields.charCount = content.chars;
      fields.contentHtml = content.html;
      report("content", fields);
      return;
    }
    if (polls % WAITING_EVERY === 0) report("waiting", { try: polls, wall: wallHint() });
    if (polls > MAX_POLLS) {
      clearInterval(timer);
      report("timeout", { wall: wallHint(), title: cut(document.title, 80) });
    }
  }, POLL_MS);
})();
