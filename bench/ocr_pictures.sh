# The 20 benchmark pictures, sourced by ocr_bench.sh and ocr_pool_bench.sh
# with WORK, CORPUS, FONT and CONVERT set: renders 12 pages of mixed Chinese
# and English text (12+ lines each, WenQuanYi Zen Hei, several sizes and
# formats) into $WORK/pics with their known text in $WORK/truth, and links 8
# real pictures from the corpus (when present; referenced, not copied).
mkdir -p "$WORK/pics" "$WORK/truth" "$WORK/lines"
cat >"$WORK/pool.txt" <<'EOF'
关于2024年第三季度工作安排的通知
各部门：根据公司年度计划，现将有关事项通知如下。
一、项目名称：Tavimo Document Converter v2.1
二、会议时间：2024年9月15日 上午9:30
三、会议地点：北京市海淀区中关村大街27号 Room 1203
四、参会人员：张伟、李娜、王强及 Project Team
请各部门于 Friday 之前提交 Weekly Report。
联系电话：010-62345678，邮箱 office@example.com
The quarterly budget is 1,250,000 RMB in total.
附件：Meeting Agenda 与会议纪要模板
本通知自发布之日起执行，解释权归行政部所有。
Please confirm your attendance by email.
人工智能技术正在改变传统的办公方式。
Optical character recognition turns pictures into text.
数据备份应每周进行一次，并保存在安全的位置。
第二阶段的目标是提高系统的稳定性和处理速度。
Total: 328 files processed, 12 errors, 0 warnings.
客户满意度调查结果显示，总体评分为 4.6 分。
The invoice number is INV-2024-00871, due on 30 June.
请注意：所有文件必须在截止日期前上传到共享文件夹。
产品型号：TX-500，生产日期：2023年12月
Shanghai Pudong New Area, Century Avenue No. 88
培训课程包括 Excel、Word 和 PowerPoint 的高级用法。
财务部 2024年10月8日
EOF

# page NAME FIRST_LINE COUNT SIZE EXTRA_LABEL_ARGS -- FINAL_ARGS...
page() {
  name=$1 first=$2 count=$3 size=$4 label_args=$5
  shift 5
  rm -f "$WORK"/lines/*.png
  : >"$WORK/truth/${name%.*}.txt"
  i=0
  while [ $i -lt "$count" ]; do
    n=$(( (first + i) % 24 + 1 ))
    line=$(sed -n "${n}p" "$WORK/pool.txt")
    printf '%s\n' "$line" >>"$WORK/truth/${name%.*}.txt"
    # shellcheck disable=SC2086
    $CONVERT -background white -fill black $label_args -font "$FONT" -pointsize "$size" \
      label:"$line" "$WORK/lines/$(printf %02d $i).png"
    i=$((i + 1))
  done
  out="$WORK/pics/$name"
  # ImageMagick's default BMP is RLE-compressed, which few readers take.
  case $name in *.bmp) out="BMP3:$out" ;; esac
  $CONVERT "$WORK"/lines/*.png -background white -splice 0x$((size / 2)) -append \
    -bordercolor white -border 40 -alpha off -depth 8 "$@" "$out"
}

page p01.png 0 12 28 ""
page p02.png 3 14 22 ""
page p03.png 6 12 36 ""
page p04.png 9 12 24 "" -units PixelsPerInch -density 300
page p05.jpg 12 12 26 "" -quality 85
page p06.png 15 12 20 "-fill #333333" -fill '#f0f0f0' -opaque white
page p07.bmp 18 12 30 "" -type TrueColor -compress None
page p08.tif 21 12 24 "" -compress lzw
page p09.png 2 12 18 ""
page p10.png 5 13 26 ""
page p11.png 8 12 32 "" -units PixelsPerInch -density 150
page p12.png 11 12 24 "" -background white -rotate 1

# Pictures from the corpus whose text we know.
known() { printf '%s\n' "$2" >"$WORK/truth/${1%.*}.txt"; ln -s "$CORPUS/$1" "$WORK/pics/$1"; }
if [ -d "$CORPUS" ]; then
  phototest="This is a lot of 12 point text to test the
ocr code and see if it works on all types
of file format.
The quick brown dog jumped over the
lazy fox. The quick brown dog jumped
over the lazy fox. The quick brown dog
jumped over the lazy fox. The quick
brown dog jumped over the lazy fox."
  known tess_phototest.tif "$phototest"
  known pytess_test.bmp "$phototest"
  known tess_eurotext.tif "The (quick) [brown] {fox} jumps!
Over the \$43,456.78 <lazy> #90 dog
& duck/goose, as 12.5% of E-mail
from aspammer@website.com is spam.
Der „schnelle” braune Fuchs springt
über den faulen Hund. Le renard brun
«rapide» saute par-dessus le chien
paresseux. La volpe marrone rapida
salta sopra il cane pigro. El zorro
marrón rápido salta sobre el perro
perezoso. A raposa marrom rápida
salta sobre o cão preguiçoso."
  known cnocr_multi-line_cn1.png "网络支付并无本质的区别，因为
每一个手机号码和邮件地址背后
都会对应着一个账户——这个账
户可以是信用卡账户、借记卡账
户，也包括邮局汇款、手机代
收、电话代收、预付费卡和点卡
等多种形式。"
  known cnocr_multi-line_cn2.png "当然，在媒介越来越多的情形下，
意味着传播方式的变化。过去主流
的是大众传播，现在互动性和定制
性带来了新的挑战——如何让品牌
与消费者更加互动。"
  known cnocr_multi-line_en_white.png "This chapter is currently only available in this web version. ebook and print will follow.
Convolutional neural networks learn abstract features and concepts from raw image pixels. Feature
Visualization visualizes the learned features by activation maximization. Network Dissection labels
neural network units (e.g. channels) with human concepts."
  known tjs_bill.png "FIRST CHEQUING
Line of Credit 100,000.00 Rate 4.2000
Date Description Number Debits Credits Balance
31Jul2018 Balance Forward 99,878.08 -
01Aug2018 Clearing Cheque 4987 36.07 99,914.15 -
01Aug2018 Clearing Cheque 4986 60.93 99,975.08 -
01Aug2018 Clearing Cheque 4982 800.04 100,775.12 EX
01Aug2018 Clearing Cheque 4981 823.34 101,598.46 EX
01Aug2018 Incoming Interac e-Transfer 14.54 101,583.92 EX
01Aug2018 Incoming Interac e-Transfer 400.00 101,183.92 EX
01Aug2018 Assisted Deposit 32,414.50 68,769.42 -
01Aug2018 Transfer out to loan 7 1,500.00 70,269.42 -
02Aug2018 Clearing Cheque 4984 48.08 70,317.50 -
02Aug2018 Clearing Cheque 4985 70.51 70,388.01 -
02Aug2018 Clearing Cheque 4992 500.00 70,888.01 -"
  known tika_testTIFF_multipage.tif "Multipage
TIFF
Example
Page 1
Multipage
TIFF
Example
Page 2"
fi

