// Article pages built the way real sites build theirs, for imports by address: a news
// post from a blogging platform's theme (site chrome, lazy images behind placeholders,
// figures with srcset, a CDN on another host), and a documentation page whose relative
// addresses resolve against its own <base href>. Each names its images so a test can
// follow every request; the PNGs are real, each of its own width.
import { deflateSync, crc32 } from "node:zlib";

// A grey PNG of the given size.
export function png(width, height) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "ascii");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 0; // greyscale
  const rows = Buffer.alloc((width + 1) * height, 0x80);
  for (let y = 0; y < height; y++) rows[y * (width + 1)] = 0; // filter: none
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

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
