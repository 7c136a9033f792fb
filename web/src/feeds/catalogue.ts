// The built-in catalogue of feeds the manager offers to follow, compiled into the front end.
// Every address is https: the HTTP bridge reaches no other plain-http origin than the local one.

export interface CatalogueEntry {
  title: string;
  url: string;
  lang: "en" | "zh";
  // One Chinese line of at most 36 characters.
  desc: string;
}

export interface CatalogueCategory {
  id: string;
  title: string;
  feeds: CatalogueEntry[];
}

export interface FeedCatalogue {
  version: number;
  updatedAt: string;
  categories: CatalogueCategory[];
}

// Sites without an official feed, carried by a third party's generated one.
const MIRROR = "https://raw.githubusercontent.com/Olshansk/rss-feeds/main/feeds";

const en = (title: string, url: string, desc: string): CatalogueEntry => ({
  title,
  url,
  lang: "en",
  desc,
});
const zh = (title: string, url: string, desc: string): CatalogueEntry => ({
  title,
  url,
  lang: "zh",
  desc,
});

export const FEED_CATALOGUE: FeedCatalogue = {
  version: 1,
  updatedAt: "2026-09-10",
  categories: [
    {
      id: "ai-labs",
      title: "AI 实验室与研究机构",
      feeds: [
        en("OpenAI News", "https://openai.com/news/rss.xml", "OpenAI 的产品发布、研究与公告"),
        en(
          "Google DeepMind Blog",
          "https://deepmind.google/blog/rss.xml",
          "DeepMind 的研究进展与模型发布",
        ),
        en(
          "Google Research Blog",
          "https://research.google/blog/rss/",
          "谷歌研究院的论文解读与项目",
        ),
        en(
          "Anthropic News",
          `${MIRROR}/feed_anthropic_news.xml`,
          "Anthropic 新闻与发布（社区维护镜像）",
        ),
        en(
          "Anthropic Engineering",
          `${MIRROR}/feed_anthropic_engineering.xml`,
          "Anthropic 工程文章（社区维护镜像）",
        ),
        en(
          "Meta AI Blog",
          `${MIRROR}/feed_meta_ai.xml`,
          "Meta AI 的研究与开源模型（社区维护镜像）",
        ),
        en(
          "Microsoft Research Blog",
          "https://www.microsoft.com/en-us/research/feed/",
          "微软研究院的研究故事与成果",
        ),
        en(
          "Hugging Face Blog",
          "https://huggingface.co/blog/feed.xml",
          "开源模型、数据集与训练实践",
        ),
        en("BAIR Blog", "https://bair.berkeley.edu/blog/feed.xml", "伯克利 AI 研究所的论文博客"),
        en(
          "Apple Machine Learning Research",
          "https://machinelearning.apple.com/rss.xml",
          "苹果机器学习团队的研究文章",
        ),
        en(
          "NVIDIA Technical Blog",
          "https://developer.nvidia.com/blog/feed",
          "GPU 计算、推理优化与工具链",
        ),
        en(
          "AWS Machine Learning Blog",
          "https://aws.amazon.com/blogs/machine-learning/feed/",
          "云上机器学习的实践与案例",
        ),
        en("Ai2 Blog", "https://medium.com/feed/ai2-blog", "艾伦人工智能研究所的开放研究"),
        en(
          "Mistral AI News",
          `${MIRROR}/feed_mistral_news.xml`,
          "Mistral 的模型发布（社区维护镜像）",
        ),
        en(
          "Stanford HAI News",
          "https://hai.stanford.edu/news/rss.xml",
          "斯坦福以人为本 AI 研究院动态",
        ),
        en(
          "MIT News: Artificial Intelligence",
          "https://news.mit.edu/rss/topic/artificial-intelligence2",
          "麻省理工的人工智能研究新闻",
        ),
        en("xAI News", `${MIRROR}/feed_xai_news.xml`, "xAI 的模型与产品动态（社区维护镜像）"),
        en("Cohere Blog", "https://cohere.com/blog/rss.xml", "企业级大模型与检索增强实践"),
      ],
    },
    {
      id: "ai-newsletters",
      title: "AI 通讯与播客",
      feeds: [
        en("Import AI", "https://importai.substack.com/feed", "每周 AI 研究与政策要闻点评"),
        en("The Batch", `${MIRROR}/feed_the_batch.xml`, "吴恩达团队的 AI 周报（社区维护镜像）"),
        en("Latent Space", "https://www.latent.space/feed", "AI 工程师的访谈与技术长文"),
        en("Interconnects", "https://www.interconnects.ai/feed", "大模型训练与开放模型生态评论"),
        en(
          "Ahead of AI",
          "https://magazine.sebastianraschka.com/feed",
          "大模型论文与训练方法的细读",
        ),
        en("Last Week in AI", "https://lastweekin.ai/feed", "上周 AI 新闻汇总与播客"),
        en(
          "One Useful Thing",
          "https://www.oneusefulthing.org/feed",
          "AI 在工作与教育中的用法观察",
        ),
        en("The Gradient", "https://thegradient.pub/rss/", "AI 研究的长篇评述与访谈"),
        en("Dwarkesh Podcast", "https://www.dwarkesh.com/feed", "与研究者和创业者的深度对谈"),
        en("Lex Fridman Podcast", "https://lexfridman.com/feed/podcast/", "科技、科学与人物长访谈"),
        en("Practical AI", "https://changelog.com/practicalai/feed", "把 AI 落到实处的工程播客"),
        en(
          "TWIML AI Podcast",
          "https://feeds.megaphone.fm/MLN2155636147",
          "机器学习研究者访谈播客",
        ),
        en(
          "The Cognitive Revolution",
          "https://feeds.megaphone.fm/RINTP3108857801",
          "AI 创业者与研究者访谈",
        ),
        en("AI Snake Oil", "https://www.aisnakeoil.com/feed", "辨析 AI 能做与不能做的事"),
        en("Ben's Bites", "https://www.bensbites.com/feed", "AI 产品与工具的每日速览"),
        en("TheSequence", "https://thesequence.substack.com/feed", "机器学习研究与工具的周刊"),
        en(
          "Understanding AI",
          "https://www.understandingai.org/feed",
          "面向大众的 AI 原理与影响解读",
        ),
        en(
          "Machine Learning Street Talk",
          "https://anchor.fm/s/1e4a0eac/podcast/rss",
          "机器学习理论与前沿的讨论",
        ),
      ],
    },
    {
      id: "people",
      title: "独立作者与思想者",
      feeds: [
        en(
          "Paul Graham: Essays",
          `${MIRROR}/feed_paulgraham.xml`,
          "创业与写作随笔（社区维护镜像）",
        ),
        en(
          "Simon Willison",
          "https://simonwillison.net/atom/everything/",
          "大模型工具与开源实践的日更笔记",
        ),
        en("Andrej Karpathy", "https://karpathy.github.io/feed.xml", "神经网络与深度学习的长文"),
        en("Lil'Log", "https://lilianweng.github.io/index.xml", "翁荔的机器学习综述文章"),
        en("Gwern", "https://gwern.substack.com/feed", "长篇研究随笔与每月通讯"),
        en("Stratechery", "https://stratechery.com/feed/", "科技公司战略与商业分析"),
        en("Astral Codex Ten", "https://www.astralcodexten.com/feed", "心理学、社会与理性思考"),
        en(
          "Marginal Revolution",
          "https://marginalrevolution.com/feed",
          "经济学家的每日读书与评论",
        ),
        en("Noahpinion", "https://www.noahpinion.blog/feed", "经济、科技与社会的评论"),
        en("Dan Luu", "https://danluu.com/atom.xml", "系统性能与软件行业的深度分析"),
        en("Julia Evans", "https://jvns.ca/atom.xml", "把系统与网络讲明白的博客"),
        en("Martin Fowler", "https://martinfowler.com/feed.atom", "软件设计、重构与架构"),
        en("Joel on Software", "https://www.joelonsoftware.com/feed/", "软件开发与管理的经典随笔"),
        en("Coding Horror", "https://blog.codinghorror.com/rss/", "程序员文化与工程实践"),
        en("Daring Fireball", "https://daringfireball.net/feeds/main", "苹果生态与科技评论"),
        en("Kottke", "https://feeds.kottke.org/main", "设计、文化与科学的精选链接"),
        en("Seth's Blog", "https://seths.blog/feed/", "营销与创作的每日短文"),
        en("Farnam Street", "https://fs.blog/feed/", "思维模型与决策的长文"),
        en("Wait But Why", "https://waitbutwhy.com/feed", "图文并茂的长篇科普"),
        en("colah's blog", `${MIRROR}/feed_colah.xml`, "神经网络可解释性图解（社区维护镜像）"),
        en("Eugene Yan", "https://eugeneyan.com/rss/", "推荐系统与大模型应用实践"),
        en("Chip Huyen", "https://huyenchip.com/feed.xml", "机器学习系统设计与 AI 工程"),
        en("Jay Alammar", "https://jalammar.github.io/feed.xml", "图解 Transformer 与大模型"),
        en("Sam Altman", "https://blog.samaltman.com/posts.atom", "创业、科技与未来的短文"),
        en("Dario Amodei", `${MIRROR}/feed_darioamodei.xml`, "关于 AI 前景的长文（社区维护镜像）"),
        en("Vitalik Buterin", "https://vitalik.eth.limo/feed.xml", "密码学、机制设计与社会"),
        en("Derek Sivers", "https://sive.rs/en.atom", "人生选择与简单生活的短文"),
        en(
          "Collaborative Fund",
          "https://collabfund.com/blog/feed/",
          "Morgan Housel 等人的投资随笔",
        ),
        en("Overcoming Bias", "https://www.overcomingbias.com/feed", "经济学视角下的人性与制度"),
        en("Krebs on Security", "https://krebsonsecurity.com/feed/", "网络犯罪与安全事件调查"),
        en("Schneier on Security", "https://www.schneier.com/feed/atom/", "安全、隐私与技术政策"),
        en("Drew DeVault", "https://drewdevault.com/blog/index.xml", "自由软件与系统编程"),
        en("Armin Ronacher", "https://lucumr.pocoo.org/feed.atom", "Python、Rust 与开源维护"),
        en("Hillel Wayne", "https://buttondown.com/hillelwayne/rss", "形式化方法与软件工程思考"),
        en("Marcus on AI", "https://garymarcus.substack.com/feed", "对大模型路线的批评与评论"),
      ],
    },
    {
      id: "engineering",
      title: "工程与技术博客",
      feeds: [
        en("The Cloudflare Blog", "https://blog.cloudflare.com/rss/", "网络、安全与边缘计算实践"),
        en("Netflix TechBlog", "https://netflixtechblog.com/feed", "流媒体规模的基础设施与数据"),
        en("Stripe Blog", "https://stripe.com/blog/feed.rss", "支付基础设施与工程文化"),
        en("The GitHub Blog", "https://github.blog/feed/", "开发者工具、安全与开源"),
        en("Engineering at Meta", "https://engineering.fb.com/feed/", "Meta 的基础设施与系统"),
        en(
          "Uber Engineering",
          `${MIRROR}/feed_uber_engineering.xml`,
          "Uber 的系统与数据平台（社区维护镜像）",
        ),
        en(
          "The Airbnb Tech Blog",
          "https://medium.com/feed/airbnb-engineering",
          "Airbnb 的前端、数据与架构",
        ),
        en("Dropbox Tech", "https://dropbox.tech/feed", "存储、同步与桌面客户端工程"),
        en("Slack Engineering", "https://slack.engineering/feed/", "实时通讯的后端与客户端"),
        en(
          "Spotify Engineering",
          "https://engineering.atspotify.com/feed/",
          "音频平台的工程与实验",
        ),
        en(
          "Figma Engineering",
          `${MIRROR}/feed_figma_engineering.xml`,
          "协作设计工具的工程（社区维护镜像）",
        ),
        en("Vercel Blog", "https://vercel.com/atom", "前端部署与 Web 框架"),
        en("Fly.io Blog", "https://fly.io/blog/feed.xml", "边缘部署、虚拟机与数据库"),
        en("Tailscale Blog", "https://tailscale.com/blog/index.xml", "组网、WireGuard 与零信任"),
        en(
          "LinkedIn Engineering",
          "https://engineering.linkedin.com/blog.rss.html",
          "大规模数据与推荐系统",
        ),
        en(
          "Pinterest Engineering",
          "https://medium.com/feed/pinterest-engineering",
          "图片推荐与机器学习平台",
        ),
        en("Shopify Engineering", "https://shopify.engineering/blog.atom", "电商平台的规模化实践"),
        en(
          "Google Developers Blog",
          "https://developers.googleblog.com/feeds/posts/default",
          "谷歌开发者平台与工具更新",
        ),
        en(
          "AWS Architecture Blog",
          "https://aws.amazon.com/blogs/architecture/feed/",
          "云架构模式与案例",
        ),
        en("Rust Blog", "https://blog.rust-lang.org/feed.xml", "Rust 语言发布与社区动态"),
        en("The Go Blog", "https://go.dev/blog/feed.atom", "Go 语言设计与版本更新"),
        en(
          "Python Insider",
          "https://blog.python.org/feeds/posts/default",
          "Python 核心开发与发布",
        ),
        en("V8 Blog", "https://v8.dev/blog.atom", "JavaScript 引擎的性能与特性"),
        en("WebKit Blog", "https://webkit.org/feed/", "浏览器引擎新特性与标准"),
        en("Mozilla Hacks", "https://hacks.mozilla.org/feed/", "Web 平台技术与开发者文章"),
      ],
    },
    {
      id: "business",
      title: "商业、产品与深度阅读",
      feeds: [
        en("a16z", "https://a16z.com/feed/", "风投视角的科技趋势与创业"),
        en(
          "Lenny's Newsletter",
          "https://www.lennysnewsletter.com/feed",
          "产品管理与增长的实战经验",
        ),
        en("Not Boring", "https://www.notboring.co/feed", "科技公司与商业模式深度分析"),
        en(
          "First Round Review",
          `${MIRROR}/feed_first_round_review.xml`,
          "创业管理实战长文（社区维护镜像）",
        ),
        en("Y Combinator Blog", "https://www.ycombinator.com/blog/rss/", "创业建议与孵化器动态"),
        en(
          "Harvard Business Review",
          "https://feeds.hbr.org/harvardbusiness",
          "管理、领导力与商业研究",
        ),
        en("Aeon", "https://aeon.co/feed.rss", "哲学、科学与文化的长篇随笔"),
      ],
    },
    {
      id: "zh",
      title: "中文博客与技术团队",
      feeds: [
        zh(
          "阮一峰的网络日志",
          "https://www.ruanyifeng.com/blog/atom.xml",
          "科技爱好者周刊与技术入门",
        ),
        zh("美团技术团队", "https://tech.meituan.com/feed/", "美团的后端、算法与数据实践"),
        zh("酷壳 CoolShell", "https://coolshell.cn/feed", "陈皓的程序员技术与思考"),
        zh("少数派", "https://sspai.com/feed", "效率工具、数字生活与应用推荐"),
        zh("科学空间", "https://kexue.fm/feed", "苏剑林的 NLP 与数学推导"),
        zh("张鑫旭的博客", "https://www.zhangxinxu.com/wordpress/feed/", "CSS 与前端技术细节"),
        zh("V2EX 技术", "https://www.v2ex.com/feed/tab/tech.xml", "程序员社区的技术讨论"),
        zh("云风的 BLOG", "https://blog.codingnow.com/atom.xml", "游戏引擎与系统编程随笔"),
        zh("小众软件", "https://www.appinn.com/feed/", "好用的小软件与使用技巧"),
        zh("机器之心", `${MIRROR}/feed_jiqizhixin.xml`, "AI 产业与研究报道（社区维护镜像）"),
        zh("量子位", "https://www.qbitai.com/feed", "人工智能前沿资讯"),
        zh("InfoQ 中文", "https://www.infoq.cn/feed", "软件开发与架构资讯"),
        zh("有赞技术团队", "https://tech.youzan.com/rss/", "电商 SaaS 的技术实践"),
        zh("淘宝前端团队", "https://fed.taobao.org/atom.xml", "大型前端工程与跨端实践"),
        zh("爱范儿", "https://www.ifanr.com/feed", "科技产品与消费电子评测"),
        zh("开源中国", "https://www.oschina.net/news/rss", "开源项目与行业资讯"),
        zh("Linux 中国", "https://linux.cn/rss.xml", "Linux 与开源技术文章"),
        zh("面向信仰编程", "https://draveness.me/feed.xml", "Go 语言与分布式系统解析"),
        zh("宝玉的分享", "https://baoyu.io/feed.xml", "AI 工具与英文好文翻译"),
      ],
    },
    {
      id: "media",
      title: "科技媒体（更新频繁）",
      feeds: [
        en("Hacker News", "https://news.ycombinator.com/rss", "黑客新闻首页热帖"),
        en("The Verge", "https://www.theverge.com/rss/index.xml", "消费科技与互联网新闻"),
        en(
          "Ars Technica",
          "https://feeds.arstechnica.com/arstechnica/index",
          "科技、科学与政策报道",
        ),
        en("TechCrunch", "https://techcrunch.com/feed/", "创业公司与融资新闻"),
        zh("36氪", "https://36kr.com/feed", "创业与商业科技资讯"),
        zh("IT之家", "https://www.ithome.com/rss/", "数码与 IT 行业快讯"),
      ],
    },
  ],
};

// Every catalogue address, to tell the user's own imports apart.
export const CATALOGUE_URLS: ReadonlySet<string> = new Set(
  FEED_CATALOGUE.categories.flatMap((c) => c.feeds.map((f) => f.url)),
);
