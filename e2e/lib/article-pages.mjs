// Article pages built the way real sites build theirs, for imports by address: a news
// post from a blogging platform's theme (site chrome, lazy images behind placeholders,
// figures with srcset, a CDN on another host), and a documentation page whose relative
// addresses resolve against its own <base href>. Each names its images, with a width for
// each, so a test can follow every request.

// The 1 × 1 transparent GIF lazy-loading scripts put in src until the real image loads.
const PLACEHOLDER =
  "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

// `site` is the page's own origin, `cdn` an image host on another port, `secure` an https
// image host. Answers the page and the images it names: path on its host -> width.
export function newsPost({ site, cdn, secure }) {
  const images = {
    cdn: { url: `${cdn}/uploads/2024/05/heron-1024x683.png`, width: 24 },
    lazy: { url: `${cdn}/uploads/2024/05/mudflat.png?resize=800%2C533&ssl=1`, width: 18 },
    relative: { url: `${site}/wp-content/uploads/2024/05/tide-chart.png`, width: 12 },
    secure: { url: `${secure}/photos/dawn.png` },
  };
  const html = `<!DOCTYPE html>
<html lang="en-GB" class="no-js">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Herons return to the estuary &#8211; The Shoreline Gazette</title>
<link rel="stylesheet" id="theme-style-css" href="${site}/wp-content/themes/shore/style.css?ver=6.5.3" media="all">
<meta property="og:type" content="article">
<meta property="og:title" content="Herons return to the estuary">
<meta property="og:site_name" content="The Shoreline Gazette">
<meta name="author" content="Ines Marlow">
<script type="application/ld+json">{"@context":"https://schema.org","@type":"NewsArticle","headline":"Herons return to the estuary"}</script>
<script src="${site}/wp-includes/js/jquery/jquery.min.js?ver=3.7.1" id="jquery-core-js"></script>
</head>
<body class="post-template-default single single-post postid-4182 single-format-standard">
<a class="skip-link screen-reader-text" href="#content">Skip to content</a>
<div id="page" class="site">
<header id="masthead" class="site-header">
  <p class="site-title"><a href="/" rel="home">The Shoreline Gazette</a></p>
  <nav id="site-navigation" class="main-navigation"><ul id="primary-menu" class="menu">
    <li class="menu-item"><a href="/category/news/">News</a></li>
    <li class="menu-item"><a href="/category/wildlife/">Wildlife</a></li>
    <li class="menu-item"><a href="/subscribe/">Subscribe</a></li></ul></nav>
</header>
<div id="content" class="site-content"><div id="primary" class="content-area"><main id="main" class="site-main">
<article id="post-4182" class="post-4182 post type-post status-publish format-standard has-post-thumbnail hentry category-wildlife">
  <header class="entry-header">
    <h1 class="entry-title">Herons return to the estuary</h1>
    <div class="entry-meta"><span class="byline"> by <span class="author vcard"><a class="url fn n" href="/author/imarlow/">Ines Marlow</a></span></span>
    <span class="posted-on"><time class="entry-date published" datetime="2024-05-14T07:12:00+01:00">14 May 2024</time></span></div>
  </header>
  <div class="entry-content">
    <p>For the first spring in eleven years, grey herons are nesting again in the alder carr above the tidal flats, and volunteers counting from the sea wall recorded fourteen occupied nests by the second week of May.</p>
    <figure class="wp-block-image size-large"><img decoding="async" width="1024" height="683" src="${images.cdn.url}" alt="A heron standing in shallow water" class="wp-image-4190" srcset="${images.cdn.url} 1024w, ${cdn}/uploads/2024/05/heron-300x200.png 300w" sizes="(max-width: 1024px) 100vw, 1024px"><figcaption class="wp-element-caption">A heron feeding at low water near the old sluice.</figcaption></figure>
    <p>The colony left after the winter floods of 2013 undermined the trees it used, and the trust that manages the reserve has spent most of the decade since replanting the bank and keeping dogs and boats away from it during the breeding months.</p>
    <p><img class="lazyload" src="${PLACEHOLDER}" data-src="${images.lazy.url}" alt="Mudflats at dawn" width="800" height="533"><noscript><img src="${images.lazy.url}" alt="Mudflats at dawn"></noscript></p>
    <p>Wardens say the birds are feeding mostly on eels and small flatfish caught on the falling tide, which the chart below shows arriving about forty minutes later at the northern end of the reserve than at the harbour mouth.</p>
    <figure class="wp-block-image"><img src="/wp-content/uploads/2024/05/tide-chart.png" alt="Tide times chart"></figure>
    <p>Visitors can watch the nests from the hide on the coastal path; the trust asks that nobody leaves the path between March and July, and that telescopes rather than drones are used. <a href="/visiting/">Plan a visit</a>.</p>
    <figure class="wp-block-image"><img src="${images.secure.url}" alt="The estuary at first light"></figure>
    <p>The next count will be made at the end of June, when the first young are expected to leave the nests and the volunteers hope to know how many pairs have raised a brood.</p>
  </div>
  <footer class="entry-footer"><span class="cat-links">Posted in <a href="/category/wildlife/" rel="category tag">Wildlife</a></span></footer>
</article>
<nav class="navigation post-navigation" aria-label="Posts"><div class="nav-links"><a href="/2024/05/harbour-dredging/" rel="prev">Harbour dredging to start in June</a></div></nav>
<div id="comments" class="comments-area"><h2 class="comments-title">3 thoughts on this</h2><ol class="comment-list"><li class="comment">Lovely news.</li></ol></div>
</main></div>
<aside id="secondary" class="widget-area"><section class="widget widget_recent_entries"><h2 class="widget-title">Recent Posts</h2><ul><li><a href="/2024/05/harbour-dredging/">Harbour dredging</a></li></ul></section></aside>
</div>
<footer id="colophon" class="site-footer"><div class="site-info">&copy; 2024 The Shoreline Gazette</div></footer>
</div>
<script src="${site}/wp-content/themes/shore/js/navigation.js?ver=1.0" id="shore-navigation-js"></script>
</body>
</html>`;
  return { html, images };
}

// The "latest" page of a manual, served from an alias folder; its relative addresses go
// through <base href> to the versioned folder that holds its files.
export function manualPage({ site }) {
  const images = {
    base: { url: `${site}/manual/2.0/images/flow-diagram.png`, width: 30 },
    up: { url: `${site}/manual/shared/logo.png`, width: 8 },
  };
  const html = `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<base href="/manual/2.0/">
<title>Installing the tide gauge — Gauge Manual 2.0</title>
<link rel="stylesheet" href="_static/manual.css" type="text/css">
</head>
<body>
<div class="related" role="navigation"><ul><li><a href="index.html">Gauge Manual 2.0</a> &#187;</li></ul></div>
<div class="document"><div class="documentwrapper"><div class="body" role="main">
<section id="installing-the-tide-gauge">
<h1>Installing the tide gauge</h1>
<p>The gauge is fixed to a vertical face below the lowest expected water level, with the sensor head pointing down and the cable run upwards inside the protective channel supplied with the kit.</p>
<p><img alt="The flow of readings from sensor to logger" src="images/flow-diagram.png"></p>
<p>Readings pass from the sensor to the logger every six minutes. The logger keeps thirty days of readings and sends them on when the modem next has a signal, so a gap in coverage loses nothing.</p>
<p>Before drilling, check the face for loose render and make sure the mounting plate sits flat; a plate that rocks will let the sensor drift as the tide works at it over the following months.</p>
<p>See <a href="calibration.html">Calibrating the sensor</a> for the steps that follow, and <a href="../shared/warranty.html">the warranty terms</a>. <img alt="Gauge logo" src="../shared/logo.png"></p>
</section>
</div></div></div>
<div class="footer">&#169; Copyright 2024, the gauge project.</div>
</body>
</html>`;
  return { html, images };
}

// A paper as LaTeX-to-HTML converters publish them: MathML for every formula, each with
// its TeX source as an annotation, inside the converter's own classes. `hostile` adds
// formulas that try to run script or fetch `beacon` when drawn.
export function mathmlPaper({ beacon }) {
  const quadratic =
    '<math id="S2.E1.m1" class="ltx_Math" alttext="x=\\frac{-b\\pm\\sqrt{b^{2}-4ac}}{2a}" display="block"><semantics>' +
    '<mrow><mi>x</mi><mo>=</mo><mfrac><mrow><mrow><mo>−</mo><mi>b</mi></mrow><mo>±</mo><msqrt><mrow><msup><mi>b</mi><mn>2</mn></msup><mo>−</mo><mrow><mn>4</mn><mo lspace="0em" rspace="0em">​</mo><mi>a</mi><mo lspace="0em" rspace="0em">​</mo><mi>c</mi></mrow></mrow></msqrt></mrow><mrow><mn>2</mn><mo lspace="0em" rspace="0em">​</mo><mi>a</mi></mrow></mfrac></mrow>' +
    '<annotation-xml encoding="MathML-Content"><apply><eq></eq><ci>𝑥</ci></apply></annotation-xml>' +
    '<annotation encoding="application/x-tex">x=\\frac{-b\\pm\\sqrt{b^{2}-4ac}}{2a}</annotation></semantics></math>';
  const sum =
    '<math id="S2.p2.m1" class="ltx_Math" alttext="\\sum_{k=1}^{n}k" display="inline"><semantics>' +
    '<mrow><munderover><mo movablelimits="false">∑</mo><mrow><mi>k</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover><mi>k</mi></mrow>' +
    '<annotation encoding="application/x-tex">\\sum_{k=1}^{n}k</annotation></semantics></math>';
  const hostile =
    `<math><mtext><script>fetch("${beacon}/ran-script")</script>safe</mtext></math>` +
    `<math href="javascript:fetch('${beacon}/ran-href')"><mi onmouseover="fetch('${beacon}/ran-handler')">h</mi></math>` +
    `<math><mi xlink:href="javascript:fetch('${beacon}/ran-xlink')">l</mi></math>` +
    `<math><mtext><table><mglyph><style><img src="x" onerror="fetch('${beacon}/ran-mxss')"></style></mglyph></table></mtext></math>` +
    `<math><mi><svg><image href="x" onerror="fetch('${beacon}/ran-svg')"/></svg></mi></math>`;
  const html = `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Solving quadratics on the tide gauge's logger</title>
<meta name="viewport" content="width=device-width, initial-scale=1, shrink-to-fit=no">
<link rel="stylesheet" href="/static/ltx-article.css" type="text/css">
</head>
<body>
<div class="ltx_page_main"><div class="ltx_page_content">
<article class="ltx_document ltx_authors_1line">
<h1 class="ltx_title ltx_title_document">Solving quadratics on the tide gauge's logger</h1>
<div class="ltx_authors"><span class="ltx_creator ltx_role_author"><span class="ltx_personname">R. Okafor</span></span></div>
<section id="S1" class="ltx_section"><h2 class="ltx_title ltx_title_section"><span class="ltx_tag ltx_tag_section">1 </span>Introduction</h2>
<div id="S1.p1" class="ltx_para"><p class="ltx_p">The logger fits a parabola to the last three readings to predict the turn of the tide, and so has to solve a quadratic equation several times an hour on a processor without floating point.</p></div>
</section>
<section id="S2" class="ltx_section"><h2 class="ltx_title ltx_title_section"><span class="ltx_tag ltx_tag_section">2 </span>Method</h2>
<div id="S2.p1" class="ltx_para"><p class="ltx_p">The roots are found from the usual formula</p>
<table id="S2.E1" class="ltx_equation ltx_eqn_table"><tbody><tr class="ltx_equation ltx_eqn_row ltx_align_baseline"><td class="ltx_eqn_cell ltx_align_center">${quadratic}</td><td class="ltx_eqn_cell ltx_eqn_eqno ltx_align_right" rowspan="1"><span class="ltx_tag ltx_tag_equation">(1)</span></td></tr></tbody></table>
<p class="ltx_p">evaluated in fixed point with a scaled square root, so that no reading is lost to rounding.</p></div>
<div id="S2.p2" class="ltx_para"><p class="ltx_p">Over a day the logger sums ${sum} residuals, one for each of the readings it kept, and reports the total with the day's summary so that drift shows up early.</p></div>
<div id="S2.p3" class="ltx_para"><p class="ltx_p">Malformed formulas sent by a faulty encoder are shown as text: ${hostile}.</p></div>
</section>
</article></div></div>
</body>
</html>`;
  return { html };
}

// A note written for a blog engine that leaves TeX to a script on the page: inline
// formulas between dollars and \\( \\), display ones between $$ and \\[ \\], and code
// whose dollars are not formulas.
export function texNote() {
  return `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Harmonic constants, briefly</title>
<script type="text/x-mathjax-config">MathJax.Hub.Config({tex2jax: {inlineMath: [['$','$'], ['\\\\(','\\\\)']]}});</script>
<script src="https://cdn.example/mathjax/2.7.7/MathJax.js?config=TeX-AMS-MML_HTMLorMML"></script>
</head><body>
<header class="site-header"><a class="site-title" href="/">Field notes</a></header>
<main class="page-content"><article class="post h-entry">
<header class="post-header"><h1 class="post-title p-name">Harmonic constants, briefly</h1>
<p class="post-meta"><time class="dt-published" datetime="2023-11-02T09:00:00+00:00">Nov 2, 2023</time></p></header>
<div class="post-content e-content">
<p>A tide at a port is the sum of a few dozen cosines, one per constituent, each with its own amplitude $H_k$ and phase \\(g_k\\):</p>
<p>$$h(t) = Z_0 + \\sum_{k} f_k H_k \\cos(\\omega_k t + (V_0 + u)_k - g_k)$$</p>
<p>The speeds $\\omega_k$ are fixed by astronomy; only $H_k$ and $g_k$ are fitted to the readings, usually by least squares over a year:</p>
<p>\\[ \\min_{H,g} \\sum_{i} \\bigl(h(t_i) - y_i\\bigr)^2 \\]</p>
<p>On the command line the fit is one call:</p>
<pre><code>$ tidefit --constituents M2,S2,K1,O1 readings.csv</code></pre>
<p>The principal lunar constituent has a period of about $12.42$ hours, which is why high water comes some fifty minutes later each day.</p>
</div></article></main>
<footer class="site-footer">Field notes</footer>
</body></html>`;
}
