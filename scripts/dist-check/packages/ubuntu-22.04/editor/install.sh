echo editor >> /out/steps
